#pragma once
#include <QObject>
#include <QPoint>

class QSocketNotifier;
struct xcb_connection_t;

namespace lumo {

// Left and right presses anywhere on the screen, also in other applications: XInput 2 raw
// button events on the root window, read on a connection of our own so they pass on
// untouched. Inactive (no events) off X11 or without XInput 2.2.
class OutsideClicks final : public QObject {
  Q_OBJECT
 public:
  explicit OutsideClicks(QObject* parent = nullptr);
  ~OutsideClicks() override;
  bool isActive() const { return connection_ != nullptr; }

 signals:
  // Where the pointer was, in Qt's global logical coordinates.
  void pressed(QPoint global);

 private:
  void drain();

  xcb_connection_t* connection_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  unsigned root_ = 0;
  int opcode_ = 0;
};

}  // namespace lumo
