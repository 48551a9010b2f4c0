#pragma once
// "Egress": every recorded attempt to send something off the machine, newest first, the
// chain's verdict, exactly what left for a chosen entry, and purging a space's payloads.
#include <QWidget>
#include <memory>
#include <optional>

#include "kit/ui-models/InspectorViewModel.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace lumo {

class InspectorAsker;
class InspectorTableModel;

class InspectorEgressPage final : public QWidget {
  Q_OBJECT
 public:
  InspectorEgressPage(InspectorViewModel& viewModel, QWidget* parent = nullptr);
  void setAsker(std::shared_ptr<InspectorAsker> asker) { asker_ = std::move(asker); }

  void reload();
  // The verdict as the last refresh read it, or, `fresh`, after reading the ledger again.
  void refreshVerifyLabel(bool fresh);
  // Fills the detail pane and the purge button from the selected entry.
  void showSelectedEntry();
  void purgeTapped();
  // Selects `row` and shows its detail as a click would; rows outside are ignored.
  void selectRow(int row);

  QTableView* table() const { return table_; }
  QLabel* verifyLabel() const { return verifyLabel_; }
  QLabel* detailLabel() const { return detailLabel_; }
  QPlainTextEdit* detail() const { return detail_; }

 private:
  std::optional<EgressRow> selectedRow() const;

  InspectorViewModel& viewModel_;
  std::shared_ptr<InspectorAsker> asker_;
  QTableView* table_;
  InspectorTableModel* model_;
  QLabel* emptyLabel_;
  QPushButton* verifyButton_;
  QLabel* verifyLabel_;
  QPushButton* purgeButton_;
  QLabel* detailLabel_;
  QPlainTextEdit* detail_;
};

}  // namespace lumo
