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
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Without a compositor (a bare X11 window manager) nothing blends a window's clear
  // corners with what lies under it: they would show black, so a mask cuts them instead.
  bool masked_ = false;
};

}  // namespace lumo
