#include "app/platform/inserter/XTestKeys.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace lumo {

namespace {

constexpr xcb_keysym_t kControlL = 0xffe3;
constexpr xcb_keysym_t kLowerV = 0x0076;
constexpr xcb_keysym_t kBackSpace = 0xff08;

}  // namespace

struct XTestKeys::Impl {
  xcb_connection_t* connection = nullptr;
  xcb_key_symbols_t* symbols = nullptr;
  bool available = false;

  Impl() {
    connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) return;
    const auto* extension = xcb_get_extension_data(connection, &xcb_test_id);
    if (!extension || !extension->present) return;
    symbols = xcb_key_symbols_alloc(connection);
    available = symbols != nullptr;
  }
  ~Impl() {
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

  // Presses the modifiers and key in order, then releases them in reverse.
  bool chord(const std::vector<xcb_keysym_t>& keys) {
    if (!available || xcb_connection_has_error(connection)) return false;
    std::vector<xcb_keycode_t> codes;
    for (auto key : keys) {
      const auto code = keycode(key);
      if (!code) return false;
      codes.push_back(*code);
    }
    for (auto code : codes) send(XCB_KEY_PRESS, code);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) send(XCB_KEY_RELEASE, *it);
    // A round trip: the server has processed the fake input before we return.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return !xcb_connection_has_error(connection);
  }
};

XTestKeys::XTestKeys() : impl_(std::make_unique<Impl>()) {}
XTestKeys::~XTestKeys() = default;

bool XTestKeys::isAvailable() const { return impl_->available; }
bool XTestKeys::pressPaste() { return impl_->chord({kControlL, kLowerV}); }
bool XTestKeys::pressBackSpace() { return impl_->chord({kBackSpace}); }

}  // namespace lumo
