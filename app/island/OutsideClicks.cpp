#include "app/island/OutsideClicks.hpp"

#include <memory>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>

// After Qt's headers: Xlib's macros (None, Bool, Status) would break them.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace lumo {

OutsideClicks::OutsideClicks(QObject* parent) : QObject(parent) {
  if (QGuiApplication::platformName() != "xcb") return;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  int event = 0, error = 0;
  // The server answers with the lower of its version and ours.
  int major = 2, minor = 2;
  if (!XQueryExtension(d, "XInputExtension", &opcode_, &event, &error) ||
      XIQueryVersion(d, &major, &minor) != Success || major * 100 + minor < 202) {
    XCloseDisplay(d);
    return;
  }
  root_ = DefaultRootWindow(d);
  unsigned char bits[XIMaskLen(XI_RawButtonPress)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(d, root_, &mask, 1);
  XFlush(d);
  display_ = d;
  notifier_ = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
}

std::shared_ptr<OutsideClicks> OutsideClicks::listen() {
  static std::weak_ptr<OutsideClicks> current;
  if (auto held = current.lock()) {
    held->forgetEarlierPresses();
    return held;
  }
  auto fresh = std::make_shared<OutsideClicks>();
  current = fresh;
  return fresh;
}

OutsideClicks::~OutsideClicks() {
  delete notifier_;
  if (display_) XCloseDisplay(display_);
}

void OutsideClicks::forgetEarlierPresses() {
  if (!display_) return;
  XSync(display_, False);  // every event the server made so far is now in the queue
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
  }
}

void OutsideClicks::drain() {
  // The pointer query below waits for its reply, and whatever press comes meanwhile is read
  // with it into Xlib's queue, where the socket's notifier never tells of it: read again until
  // a pass finds no press.
  const QPointer<OutsideClicks> alive(this);
  while (alive && reportQueuedPresses()) {
  }
}

bool OutsideClicks::reportQueuedPresses() {
  bool press = false;
  unsigned long time = 0;
  // XPending reads what the socket holds; the loop takes every event already read.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != opcode_ ||
        cookie->evtype != XI_RawButtonPress || !XGetEventData(display_, cookie))
      continue;
    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
    const int detail = raw->detail;
    const unsigned long at = raw->time;
    XFreeEventData(display_, cookie);
    if (detail == 1 || detail == 3) {
      press = true;
      time = at;
    }
  }
  if (!press) return false;
  // Raw events carry no position: ask where the pointer is now.
  Window rootReturn = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned int buttons = 0;
  if (!XQueryPointer(display_, root_, &rootReturn, &child, &rootX, &rootY, &x, &y, &buttons))
    return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpr = screen ? screen->devicePixelRatio() : 1.0;
  // A listener may let go of the last hold on this object from here.
  emit pressed(QPoint(int(rootX / dpr), int(rootY / dpr)), time);
  return true;
}

}  // namespace lumo
