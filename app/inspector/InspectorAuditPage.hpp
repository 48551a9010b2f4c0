#pragma once
// "Today": the runs captured on the audit day, how many were filed to a space, and
// forgetting one.
#include <QWidget>
#include <memory>
#include <optional>

#include "kit/ui-models/InspectorViewModel.hpp"

class QLabel;
class QPushButton;
class QTableView;

namespace lumo {

class InspectorAsker;
class InspectorTableModel;

class InspectorAuditPage final : public QWidget {
  Q_OBJECT
 public:
  InspectorAuditPage(InspectorViewModel& viewModel, QWidget* parent = nullptr);
  void setAsker(std::shared_ptr<InspectorAsker> asker) { asker_ = std::move(asker); }

  void reload();
  std::optional<AuditRow> selectedRun() const;
  void forgetSelected();
  QTableView* table() const { return table_; }

 private:
  void updateButtons();

  InspectorViewModel& viewModel_;
  std::shared_ptr<InspectorAsker> asker_;
  QLabel* summary_;
  QTableView* table_;
  InspectorTableModel* model_;
  QLabel* emptyLabel_;
  QPushButton* forgetButton_;
};

}  // namespace lumo
