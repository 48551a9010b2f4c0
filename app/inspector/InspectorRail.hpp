#pragma once
// The inspector's left pane: the spaces, each with its counts and cloud policy, a lock when
// sealed. A click scopes the facts page; the context menu seals or merges; a double click
// merges.
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/island/PaintedText.hpp"
#include "kit/memory/CloudPolicy.hpp"
#include "kit/ui-models/InspectorRows.hpp"

class QMenu;

namespace lumo {

class InspectorAsker;

// The list itself: a press below the rows clears the selection ("All spaces"); a right
// press leaves it alone. Its rows are painted, so it tells the layout check their texts.
class InspectorRailList final : public QListView, public PaintedLines {
  Q_OBJECT
 public:
  using QListView::QListView;
  std::vector<PaintedLine> paintedLines() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class InspectorRail final : public QWidget {
  Q_OBJECT
 public:
  explicit InspectorRail(QWidget* parent = nullptr);
  ~InspectorRail() override;

  std::function<void(const std::optional<std::string>&)> onSelect;
  std::function<void(const std::string&, CloudPolicy)> onSealToggle;
  std::function<void(const std::string&, const std::string&)> onMerge;
  void setAsker(std::shared_ptr<InspectorAsker> asker) { asker_ = std::move(asker); }

  // Shows the rows and selects the one with id `selected` (none when it is not listed).
  void reload(const std::vector<SpaceRow>& rows, const std::optional<std::string>& selected);
  const std::vector<SpaceRow>& rows() const { return rows_; }
  QListView* list() const { return list_; }
  // The row a context action acts on: the pressed row, else the selected one.
  std::optional<SpaceRow> contextRow() const;

  void toggleSealFromMenu();
  void showMergeSheet();

 private:
  void showContextMenu(const QPoint& at);
  void selectionChanged();

  std::vector<SpaceRow> rows_;
  InspectorRailList* list_;
  class Model;
  Model* model_;
  std::shared_ptr<InspectorAsker> asker_;
  int pressedRow_ = -1;  // the row under the pointer of the menu or double click
};

}  // namespace lumo
