#pragma once
#include <QObject>
#include <QPoint>
#include <memory>

class QSocketNotifier;
struct _XDisplay;

namespace lumo {

// Left and right presses anywhere on the screen, also in other applications: XInput 2 raw
// button events on the root window, read on a connection of our own so they pass on
// untouched. Inactive (no events) off X11 or without XInput 2.2. Through Xlib's XInput
// library, which the accessibility client already loads: the xcb binding would map a
// library of its own for these three requests.
class OutsideClicks final : public QObject {
  Q_OBJECT
 public:
  explicit OutsideClicks(QObject* parent = nullptr);
  ~OutsideClicks() override;
  // The one every panel of the process listens to while any holds it: each connection of
  // its own would cost the X client's buffers and a wake per press. Main thread only.
  static std::shared_ptr<OutsideClicks> shared();
  bool isActive() const { return display_ != nullptr; }
  // Drops every press the server made before now without reporting it. A panel that starts
  // listening calls it: the press of the click that opened it (a menu item chosen, whose
  // release showed the card) is read only later, and would close what it opened.
  void forgetEarlierPresses();

 signals:
  // Where the pointer was, in Qt's global logical coordinates, and the server time of the
  // press (what a focus change it causes is dated by).
  void pressed(QPoint global, unsigned long time);

 private:
  void drain();

  _XDisplay* display_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  unsigned long root_ = 0;
  int opcode_ = 0;
};

}  // namespace lumo
