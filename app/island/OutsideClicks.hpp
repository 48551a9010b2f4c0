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
  // For a panel that starts listening now, held while it shows: the one every shown panel
  // listens to, its connection opened by the first and closed as the last lets go, so at
  // rest none is held and a press in another window wakes nothing here (each connection of
  // its own would cost the X client's buffers and a wake per press). No press made before
  // the call is reported: the press of the click that opened the panel (a menu item chosen,
  // whose release showed the card) would close what it opened. A fresh connection selects
  // presses only now; one already held forgets what it has queued. Main thread only.
  static std::shared_ptr<OutsideClicks> listen();
  bool isActive() const { return display_ != nullptr; }

 signals:
  // Where the pointer was, in Qt's global logical coordinates, and the server time of the
  // press (what a focus change it causes is dated by).
  void pressed(QPoint global, unsigned long time);

 private:
  // Drops every press the server made before now without reporting it.
  void forgetEarlierPresses();
  void drain();
  // One read of what is queued; true when it reported a press (and so waited on a reply).
  bool reportQueuedPresses();

  _XDisplay* display_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  unsigned long root_ = 0;
  int opcode_ = 0;
};

}  // namespace lumo
