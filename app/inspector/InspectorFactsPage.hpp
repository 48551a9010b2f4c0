#pragma once
// "Facts & Commitments": the commitments and unbacked memory lines of the chosen space (or
// of all), with search, the space's cloud policy, and edit, delete and refile, each asked
// first.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "kit/ui-models/InspectorViewModel.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace lumo {

class InspectorAsker;
class InspectorTableModel;

class InspectorFactsPage final : public QWidget {
  Q_OBJECT
 public:
  InspectorFactsPage(InspectorViewModel& viewModel, QWidget* parent = nullptr);
  // Waits for a forget still running: it is never left half done.
  ~InspectorFactsPage() override;

  std::function<void()> onMutated;  // after a policy change, an edit, a delete or a refile
  // Called on the forget's own thread with its job; by default the job runs as it is. A
  // test holds it there to see the window while the forget is under way.
  std::function<void(const std::function<void()>&)> forgetRunner;
  void setAsker(std::shared_ptr<InspectorAsker> asker) { asker_ = std::move(asker); }

  void reload();
  std::optional<FactRow> selectedFact() const;

  void searchChanged();
  void policyChanged(int index);
  void editSelected();
  void deleteSelected();
  void refileSelected();

  QTableView* table() const { return table_; }

 private:
  void updateButtons();
  void forgetEnded();

  InspectorViewModel& viewModel_;
  std::shared_ptr<InspectorAsker> asker_;
  QLabel* header_;
  QLabel* sealedGlyph_;
  QComboBox* policyPopup_;
  QLineEdit* search_;
  QTableView* table_;
  InspectorTableModel* model_;
  QLabel* emptyLabel_;
  QPushButton* editButton_;
  QPushButton* deleteButton_;
  QPushButton* refileButton_;
  QLabel* forgetStatus_;
  std::thread forgetThread_;
};

}  // namespace lumo
