#include "app/island/OutsideClicks.hpp"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include "app/platform/x11/XcbReply.hpp"

namespace lumo {

OutsideClicks::OutsideClicks(QObject* parent) : QObject(parent) {
  if (QGuiApplication::platformName() != "xcb") return;
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
  XcbReply<xcb_input_xi_query_version_reply_t> version(
      ext && ext->present
          ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr)
          : nullptr,
      &std::free);
  if (!version || (version->major_version * 100 + version->minor_version) < 202) {
    xcb_disconnect(c);
    return;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  root_ = it.data->root;
  opcode_ = ext->major_opcode;
  struct {
    xcb_input_event_mask_t head;
    uint32_t mask;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
  xcb_input_xi_select_events(c, root_, 1, &mask.head);
  xcb_flush(c);
  connection_ = c;
  notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
}

OutsideClicks::~OutsideClicks() {
  delete notifier_;
  if (connection_) xcb_disconnect(connection_);
}

void OutsideClicks::drain() {
  bool press = false;
  while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
    const auto event = xcbReply(e);
    if ((e->response_type & 0x7f) != XCB_GE_GENERIC) continue;
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(e);
    if (ge->extension != opcode_ || ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS) continue;
    const auto detail = reinterpret_cast<xcb_input_raw_button_press_event_t*>(e)->detail;
    if (detail == 1 || detail == 3) press = true;
  }
  if (xcb_connection_has_error(connection_)) {
    notifier_->setEnabled(false);
    return;
  }
  if (!press) return;
  // Raw events carry no position: ask where the pointer is now.
  XcbReply<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr),
      &std::free);
  if (!pointer) return;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpr = screen ? screen->devicePixelRatio() : 1.0;
  emit pressed(QPoint(int(pointer->root_x / dpr), int(pointer->root_y / dpr)));
}

}  // namespace lumo
