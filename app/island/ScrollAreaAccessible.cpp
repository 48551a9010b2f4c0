/*
 * Answers accessibility queries about a plain scroll area from its live widgets. The factory
 * registered by install() creates the interface, and counting, indexing and hit testing all go
 * through children(), so they share one order: viewport, horizontal bar, vertical bar, corner.
 */
#include "app/island/ScrollAreaAccessible.hpp"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace lumo {
namespace {

QAccessibleInterface* scrollAreaAccessible(const QString& className, QObject* object) {
  // Qt tries a widget's own class name before its base classes, so a text view is offered to its
  // own factory before this name matches.
  if (className != QLatin1String("QScrollArea") &&
      className != QLatin1String("QAbstractScrollArea")) {
    return nullptr;
  }
  auto* area = qobject_cast<QAbstractScrollArea*>(object);
  return area ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea* area)
    : QAccessibleWidget(area, QAccessible::Client) {}

void ScrollAreaAccessible::install() {
  static const bool installed = [] {
    QAccessible::installFactory(scrollAreaAccessible);
    return true;
  }();
  (void)installed;
}

QAbstractScrollArea* ScrollAreaAccessible::area() const {
  // The cast holds because the constructor accepts nothing but a QAbstractScrollArea.
  return static_cast<QAbstractScrollArea*>(widget());
}

QWidgetList ScrollAreaAccessible::children() const {
  QWidgetList list;
  QAbstractScrollArea* a = area();
  if (!a) return list;
  if (QWidget* viewport = a->viewport()) list.append(viewport);
  // A scroll bar sits in a box of its own, the box the bar names as its parent: listing the
  // box keeps parent and child answers of the tree in step.
  for (QScrollBar* bar : {a->horizontalScrollBar(), a->verticalScrollBar()}) {
    if (!bar || !bar->isVisible()) continue;
    QWidget* box = bar->parentWidget();
    list.append(box && box != a && box->parentWidget() == a ? box : bar);
  }
  if (QWidget* corner = a->cornerWidget(); corner && corner->isVisible()) list.append(corner);
  return list;
}

int ScrollAreaAccessible::childCount() const { return int(children().size()); }

QAccessibleInterface* ScrollAreaAccessible::child(int index) const {
  const QWidgetList list = children();
  // With the viewport and one bar, index 1 is valid; once that bar hides the size is 1 and index 1
  // yields null.
  if (index < 0 || index >= list.size()) return nullptr;
  return QAccessible::queryAccessibleInterface(list.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || !child->object()) return -1;
  // An object that is no widget casts to null, which the list never holds, so the answer is -1.
  return int(children().indexOf(qobject_cast<QWidget*>(child->object())));
}

QAccessibleInterface* ScrollAreaAccessible::childAt(int x, int y) const {
  QAbstractScrollArea* a = area();
  if (!a || !a->isVisible()) return nullptr;
  for (QWidget* w : children()) {
    if (!w->isVisible()) continue;
    // x and y are screen coordinates, so each child's rectangle is mapped to global first.
    if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(x, y))
      return QAccessible::queryAccessibleInterface(w);
  }
  return nullptr;
}

}  // namespace lumo
