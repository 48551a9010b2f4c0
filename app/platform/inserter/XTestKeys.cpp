#include "app/platform/inserter/XTestKeys.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace lumo {

namespace {

constexpr xcb_keysym_t kControlL = 0xffe3;
constexpr xcb_keysym_t kLowerV = 0x0076;
constexpr xcb_keysym_t kLowerZ = 0x007a;
constexpr xcb_keysym_t kShiftL = 0xffe1;
constexpr xcb_keysym_t kBackSpace = 0xff08;

}  // namespace

struct XTestKeys::Impl {
  xcb_connection_t* connection = nullptr;
  xcb_key_symbols_t* symbols = nullptr;
  bool available = false;
  // An unmapped window of ours whose property changes the server stamps with its time.
  xcb_window_t clock = XCB_NONE;

  std::optional<std::uint32_t> serverTime() {
    if (!connection || xcb_connection_has_error(connection)) return std::nullopt;
    if (clock == XCB_NONE) {
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
      if (!screen) return std::nullopt;
      clock = xcb_generate_id(connection);
      const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_create_window(connection, XCB_COPY_FROM_PARENT, clock, screen->root, -1, -1, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                        &events);
    }
    // Appending nothing changes nothing, and still earns a notice with the server's time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, clock, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(connection);
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        std::optional<std::uint32_t> time;
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
          const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
          if (notice->window == clock) time = notice->time;
        }
        std::free(event);
        if (time) return time;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            by - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || xcb_connection_has_error(connection)) return std::nullopt;
      pollfd wait{xcb_get_file_descriptor(connection), POLLIN, 0};
      ::poll(&wait, 1, static_cast<int>(left));
    }
  }

  Impl() {
    connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) return;
    const auto* extension = xcb_get_extension_data(connection, &xcb_test_id);
    if (!extension || !extension->present) return;
    symbols = xcb_key_symbols_alloc(connection);
    available = symbols != nullptr;
  }
  ~Impl() {
    if (clock != XCB_NONE && connection) xcb_destroy_window(connection, clock);
    if (symbols) xcb_key_symbols_free(symbols);
    if (connection) xcb_disconnect(connection);
  }

  std::optional<xcb_keycode_t> keycode(xcb_keysym_t symbol) const {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
    if (!codes) return std::nullopt;
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    if (code == XCB_NO_SYMBOL) return std::nullopt;
    return code;
  }

  void send(std::uint8_t type, xcb_keycode_t code) {
    xcb_test_fake_input(connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  // Whether the input focus is `window` or a window inside it (a toolkit may focus a
  // child of its top-level window).
  bool focusInside(std::uint32_t window) {
    auto* focus = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!focus) return false;
    xcb_window_t at = focus->focus;
    free(focus);
    for (int depth = 0; at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT && depth < 32;
         ++depth) {
      if (at == window) return true;
      auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr);
      if (!tree) return false;
      const xcb_window_t parent = tree->parent;
      const bool atRoot = parent == tree->root;
      free(tree);
      if (atRoot) return false;
      at = parent;
    }
    return false;
  }

  // A round trip: the server has processed the fake input sent so far.
  void sync() {
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }

  // The keys a chord holds down, let go in reverse however the chord ends, a check that
  // throws included: while our connection lives the server keeps a key down, and it would
  // repeat or modify every key the person types.
  class Held {
   public:
    explicit Held(Impl& impl) : impl_(impl) {}
    ~Held() { releaseAll(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    void press(xcb_keycode_t code) {
      impl_.send(XCB_KEY_PRESS, code);
      codes_.push_back(code);
    }
    void releaseAll() {
      if (codes_.empty()) return;
      for (auto code = codes_.rbegin(); code != codes_.rend(); ++code)
        impl_.send(XCB_KEY_RELEASE, *code);
      codes_.clear();
      impl_.sync();
    }

   private:
    Impl& impl_;
    std::vector<xcb_keycode_t> codes_;
  };

  // Asks `beforeKey`, then presses the keys and releases them in reverse, while the focus
  // is inside `window`. Without `afterFirst` nothing waits between the modifier and the key.
  // With it, the first key goes down alone and `afterFirst` is asked once the server has
  // passed it on: the window has then had it, and a focus move made in its handler is the
  // caller's to look for before the last key (false: every key goes up, the last one never
  // sent).
  KeyPost chord(const std::vector<xcb_keysym_t>& keys, std::uint32_t window,
                const std::function<bool()>& beforeKey,
                const std::function<bool()>& afterFirst = {}) {
    if (!available || xcb_connection_has_error(connection)) return KeyPost::noEventSource;
    std::vector<xcb_keycode_t> codes;
    for (auto key : keys) {
      const auto code = keycode(key);
      if (!code) return KeyPost::noEventSource;
      codes.push_back(*code);
    }
    if (codes.empty() || !focusInside(window)) return KeyPost::focusElsewhere;
    if (!beforeKey() || !focusInside(window)) return KeyPost::focusElsewhere;
    Held held(*this);
    if (afterFirst && codes.size() > 1) {
      held.press(codes.front());
      sync();
      if (!afterFirst() || !focusInside(window)) return KeyPost::focusElsewhere;
      for (auto code = codes.begin() + 1; code != codes.end(); ++code) held.press(*code);
    } else {
      for (const auto code : codes) held.press(code);
    }
    held.releaseAll();
    return xcb_connection_has_error(connection) ? KeyPost::noEventSource : KeyPost::sent;
  }
};

XTestKeys::XTestKeys() : impl_(std::make_unique<Impl>()) {}
XTestKeys::~XTestKeys() = default;

bool XTestKeys::isAvailable() const { return impl_->available; }
std::optional<std::uint32_t> XTestKeys::serverTime() { return impl_->serverTime(); }
KeyPost XTestKeys::pressPaste(std::uint32_t intoWindow, const std::function<bool()>& beforeKey,
                              const std::function<bool()>& afterControl) {
  return impl_->chord({kControlL, kLowerV}, intoWindow, beforeKey, afterControl);
}
KeyPost XTestKeys::pressUndo(std::uint32_t intoWindow, const std::function<bool()>& afterControl) {
  return impl_->chord(
      {kControlL, kLowerZ}, intoWindow, [] { return true; }, afterControl);
}
KeyPost XTestKeys::pressRedo(std::uint32_t intoWindow, const std::function<bool()>& afterControl) {
  return impl_->chord(
      {kControlL, kShiftL, kLowerZ}, intoWindow, [] { return true; }, afterControl);
}
KeyPost XTestKeys::pressBackSpace(std::uint32_t intoWindow,
                                  const std::function<bool()>& beforeKey) {
  return impl_->chord({kBackSpace}, intoWindow, beforeKey);
}

}  // namespace lumo
