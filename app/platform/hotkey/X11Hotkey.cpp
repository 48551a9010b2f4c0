/*
 * Grabs the summon shortcut on the X root window, so it arrives whichever window has the focus,
 * and emits activated when it is pressed. registerHotkey drops the old grabs, makes the new ones
 * and hooks into Qt's native event stream; nativeEventFilter then compares key presses with
 * grabbed_ and modifiers_. An empty grabbed_ means that no shortcut is active.
 */
#include "app/platform/hotkey/X11Hotkey.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#include "kit/base/Log.hpp"
#include "kit/shell/HotkeyGrab.hpp"

namespace lumo {

namespace {

// Null without an application object or when Qt does not run on X11, as on Wayland.
xcb_connection_t* x11Connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  return xcb_setup_roots_iterator(setup).data->root;
}

struct KeySymbolsFree {
  void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

}  // namespace

X11Hotkey::X11Hotkey(QObject* parent) : QObject(parent) {}

X11Hotkey::~X11Hotkey() {
  unregisterHotkey();
  if (filtering_ && QAbstractEventDispatcher::instance()) {
    QAbstractEventDispatcher::instance()->removeNativeEventFilter(this);
  }
}

bool X11Hotkey::registerHotkey(const HotkeyConfig& config) {
  unregisterHotkey();
  xcb_connection_t* connection = x11Connection();
  if (!connection) {
    log("hotkey", "no X11 display; the summon shortcut is off (the tray still opens the day)");
    return false;
  }
  const auto plan = HotkeyGrab::plan(config);
  if (!plan.grab) {
    log("hotkey", "not grabbing " + config.encoded() + ": " + plan.refusal);
    return false;
  }
  std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree> symbols(xcb_key_symbols_alloc(connection));
  std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(
      xcb_key_symbols_get_keycode(symbols.get(), plan.grab->keysym), &std::free);
  if (!keycodes || *keycodes == XCB_NO_SYMBOL) {
    log("hotkey", "this keyboard has no key for " + config.encoded());
    return false;
  }
  const xcb_window_t root = rootWindow(connection);
  std::vector<Grab> made;
  bool refused = false;
  // A keysym can sit on several keys, and X matches a grab's modifiers exactly, so each keycode is
  // grabbed once per variant: two keycodes with four variants make eight grabs.
  for (const xcb_keycode_t* code = keycodes.get(); *code != XCB_NO_SYMBOL && !refused; ++code) {
    for (const auto mods : plan.grab->modifierVariants()) {
      auto cookie = xcb_grab_key_checked(connection, 1, root, mods, *code, XCB_GRAB_MODE_ASYNC,
                                         XCB_GRAB_MODE_ASYNC);
      if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);  // BadAccess: another client holds the chord
        refused = true;
        break;
      }
      made.push_back({*code, mods});
    }
  }
  // Stored even after a refusal, so that unregisterHotkey can release the grabs made before it; a
  // shortcut is held whole or not at all.
  grabbed_ = std::move(made);
  if (refused) {
    unregisterHotkey();
    return false;
  }
  modifiers_ = plan.grab->modifiers;
  // The filter stays installed across registrations and is removed only by the destructor.
  if (!filtering_) {
    QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    filtering_ = true;
  }
  return true;
}

void X11Hotkey::unregisterHotkey() {
  if (grabbed_.empty()) return;
  if (xcb_connection_t* connection = x11Connection()) {
    const xcb_window_t root = rootWindow(connection);
    for (const auto& grab : grabbed_)
      xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers);
    // Ungrab requests are only queued until the connection is flushed.
    xcb_flush(connection);
  }
  grabbed_.clear();
}

bool X11Hotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (grabbed_.empty() || eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
  auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
  const std::uint16_t locks = HotkeyGrab::lockMask | HotkeyGrab::mod2Mask;
  // With X's Lock (0x02) and Mod2 (0x10) left out, this is 0xed: Control+Mod1 pressed with Num
  // Lock on Mod2 has state 0x1c, which becomes 0x0c and matches.
  const std::uint16_t relevant = 0xff & ~locks;  // the eight modifier bits, locks aside
  for (const auto& grab : grabbed_) {
    if (press->detail == grab.keycode && (press->state & relevant) == modifiers_) {
      emit activated();
      return true;
    }
  }
  return false;
}

}  // namespace lumo
