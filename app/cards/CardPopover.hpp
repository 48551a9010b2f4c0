#pragma once
#include <QWidget>

namespace lumo {

// The cards' popover: a dark rounded panel in its own popup window, so a click anywhere
// else closes it; it deletes itself on close. Subclasses lay out its contents.
class CardPopover : public QWidget {
 public:
  CardPopover();

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace lumo
