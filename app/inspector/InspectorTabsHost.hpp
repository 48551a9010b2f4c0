#pragma once
// The inspector's right pane: a segmented row of page titles over the one installed page.
#include <QWidget>
#include <utility>
#include <vector>

class QButtonGroup;
class QStackedWidget;
class QToolButton;

namespace lumo {

class InspectorTabsHost final : public QWidget {
  Q_OBJECT
 public:
  // The pages in segment order, each with its title; the first is installed.
  InspectorTabsHost(const std::vector<std::pair<QString, QWidget*>>& pages,
                    QWidget* parent = nullptr);

  // Shows page `index`; an index outside the pages is ignored. The segments are left as
  // they are: only a segment press moves them.
  void installPage(int index);
  int selected() const { return selected_; }
  QToolButton* segment(int index) const;
  int pageCount() const { return static_cast<int>(segments_.size()); }

 private:
  std::vector<QToolButton*> segments_;
  QButtonGroup* group_;
  QStackedWidget* content_;
  int selected_ = 0;
};

}  // namespace lumo
