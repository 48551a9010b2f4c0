#pragma once
// What assistive tools see of a plain scroll area (the drawer, the takeover, the ceremony's
// list, the week card): its viewport, the scroll bars on screen and the corner widget.
// The children are counted afresh at every call, and a child asked for by an index that is
// no longer there is none: a client of the accessibility bus counts the children, then asks
// for each, while a scroll bar may hide in between (the drawer's does as it opens).
#include <QAccessibleWidget>
#include <QWidgetList>

class QAbstractScrollArea;

namespace lumo {

class ScrollAreaAccessible : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QAbstractScrollArea* area);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  // Installs the factory that gives every QScrollArea and QAbstractScrollArea without an
  // interface of its own (text views and item views keep theirs) this one. Once per process,
  // before the first window shows: an interface already made for a widget is kept.
  static void install();

 private:
  QAbstractScrollArea* area() const;
  QWidgetList children() const;
};

}  // namespace lumo
