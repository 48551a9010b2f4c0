/*
 * Creates a keyboard on the compositor's seat and sends key events through it over one Wayland
 * connection. The constructor binds the seat and the keyboard manager, creates the keyboard and
 * uploads the keymap that gives its key codes their meaning. A failure at any stage goes through
 * Impl::fail, which keeps the message and drops the keyboard. The sending methods check for that
 * keyboard first, so after one failed send the later ones return false at once.
 */
#include "app/platform/wayland/VirtualKeyboard.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "app/platform/wayland/WaylandConnection.hpp"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace lumo {

namespace {

// Evdev codes (the wire's unit): xkb keycodes in the keymap are these plus 8.
constexpr std::uint32_t evdevReturn = 28, evdevTab = 15, evdevBackSpace = 14, evdevV = 47;
// The real modifier Control is the third bit in every xkb keymap.
constexpr std::uint32_t controlMask = 1u << 2;

// Codes and keymap() must agree: v is 47 here and 47 + 8 = 55 there, <AB04>. A new Key needs an
// entry in both.
std::uint32_t evdevCode(VirtualKeyboard::Key key) {
  switch (key) {
    case VirtualKeyboard::Key::returnKey:
      return evdevReturn;
    case VirtualKeyboard::Key::tab:
      return evdevTab;
    case VirtualKeyboard::Key::backSpace:
      return evdevBackSpace;
    case VirtualKeyboard::Key::v:
      return evdevV;
  }
  return evdevReturn;
}

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days of the monotonic clock.
// 12 s and 345000000 ns give 12345.
std::uint32_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// GTK 3 on Wayland finds a keysym's key only on keycodes below the keymap's highest one, and
// xkbcommon takes the highest from the keys named (not from `maximum`): a key there types,
// but no shortcut matches it (Control+V on v would paste nothing). <I255> names no key we
// send and keeps every one of ours below it.
const std::string& VirtualKeyboard::keymap() {
  // ONE_LEVEL looks at no modifier, so v stays the keysym v while Control is held, and a shortcut
  // on it matches.
  static const std::string text = R"(xkb_keymap {
  xkb_keycodes "lumo" {
    minimum = 8;
    maximum = 255;
    <BKSP> = 22;
    <TAB> = 23;
    <RTRN> = 36;
    <LCTL> = 37;
    <AB04> = 55;
    <I255> = 255;
  };
  xkb_types "lumo" {
    type "ONE_LEVEL" {
      modifiers = none;
      level_name[Level1] = "Any";
    };
  };
  xkb_compatibility "lumo" {
    interpret Control_L {
      action = SetMods(modifiers = Control);
    };
  };
  xkb_symbols "lumo" {
    key <BKSP> { [ BackSpace ] };
    key <TAB> { [ Tab ] };
    key <RTRN> { [ Return ] };
    key <LCTL> { [ Control_L ] };
    key <AB04> { [ v ] };
    modifier_map Control { <LCTL> };
  };
};
)";
  return text;
}

struct VirtualKeyboard::Impl {
  explicit Impl(const std::string& display) : connection(display) {}
  // Declared first, destroyed last: the objects below belong to it.
  WaylandConnection connection;
  WaylandPtr<wl_seat, wl_seat_destroy> seat;
  WaylandPtr<zwp_virtual_keyboard_manager_v1, zwp_virtual_keyboard_manager_v1_destroy> manager;
  WaylandPtr<zwp_virtual_keyboard_v1, zwp_virtual_keyboard_v1_destroy> keyboard;
  std::string error;

  // Returns false so that callers can fail and return in one statement. Nothing creates the
  // keyboard again, so the failure lasts as long as this object.
  bool fail(const std::string& what) {
    error = what + (connection.error().empty() ? "" : ": " + connection.error());
    keyboard.reset();
    return false;
  }

  bool uploadKeymap() {
    const std::string& text = keymap();
    // Sealing has to be allowed at creation, or the seals below would be refused.
    Fd file{memfd_create("lumo-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
    if (file.fd < 0) return fail(std::string("no keymap file: ") + std::strerror(errno));
    // The compositor maps size bytes, NUL included.
    const std::size_t size = text.size() + 1;
    if (::write(file.fd, text.c_str(), size) != static_cast<ssize_t>(size))
      return fail("the keymap file could not be written");
    // Comes after the write, which F_SEAL_WRITE would block. From here neither size nor bytes can
    // change under the compositor's mapping.
    fcntl(file.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    zwp_virtual_keyboard_v1_keymap(keyboard.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.fd,
                                   static_cast<std::uint32_t>(size));
    // Requests are only queued until now; a refusal shows up in this wait.
    if (!connection.roundtrip()) return fail("the compositor refused the keymap");
    return true;
  }
};

VirtualKeyboard::VirtualKeyboard(const std::string& display)
    : impl_(std::make_unique<Impl>(display)) {
  auto& c = impl_->connection;
  if (!c.isConnected()) {
    impl_->fail("no keyboard");
    return;
  }
  impl_->seat.reset(c.bind<wl_seat>(wl_seat_interface, 1, 1));
  impl_->manager.reset(
      c.bind<zwp_virtual_keyboard_manager_v1>(zwp_virtual_keyboard_manager_v1_interface, 1, 1));
  if (!impl_->seat || !impl_->manager) {
    impl_->fail("no virtual keyboard on this desktop");
    return;
  }
  // The pointer is set even if the compositor will refuse us: that answer arrives in
  // uploadKeymap's roundtrip, whose failure clears it.
  impl_->keyboard.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
      impl_->manager.get(), impl_->seat.get()));
  impl_->uploadKeymap();
}

VirtualKeyboard::~VirtualKeyboard() {
  // Releases our keyboard from the seat before the connection goes.
  if (impl_->keyboard) {
    impl_->keyboard.reset();
    // Destroying the proxy only queues the request; the flush sends it.
    impl_->connection.flush();
  }
}

bool VirtualKeyboard::isAvailable() const {
  return impl_->keyboard && impl_->connection.isConnected();
}
const std::string& VirtualKeyboard::error() const { return impl_->error; }

bool VirtualKeyboard::press(Key key, bool control) {
  if (!isAvailable()) return false;
  auto* k = impl_->keyboard.get();
  const std::uint32_t code = evdevCode(key);
  // Must precede the key, so that the window already has Control down when v arrives.
  if (control) zwp_virtual_keyboard_v1_modifiers(k, controlMask, 0, 0, 0);
  zwp_virtual_keyboard_v1_key(k, nowMs(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(k, nowMs(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
  // The mask stays in force until replaced: without this, the next plain key would count as
  // Control plus that key.
  if (control) zwp_virtual_keyboard_v1_modifiers(k, 0, 0, 0, 0);
  if (!impl_->connection.roundtrip()) return impl_->fail("the keys were not delivered");
  return true;
}

// Control stays held after the return, until pressUnderControl or controlUp clears it.
bool VirtualKeyboard::controlDown() {
  if (!isAvailable()) return false;
  zwp_virtual_keyboard_v1_modifiers(impl_->keyboard.get(), controlMask, 0, 0, 0);
  if (!impl_->connection.roundtrip()) return impl_->fail("Control was not delivered");
  return true;
}

// Relies on an earlier controlDown; without one, v arrives as a plain v.
bool VirtualKeyboard::pressUnderControl(Key key) {
  if (!isAvailable()) return false;
  auto* k = impl_->keyboard.get();
  const std::uint32_t code = evdevCode(key);
  zwp_virtual_keyboard_v1_key(k, nowMs(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(k, nowMs(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
  zwp_virtual_keyboard_v1_modifiers(k, 0, 0, 0, 0);
  if (!impl_->connection.roundtrip()) return impl_->fail("the keys were not delivered");
  return true;
}

bool VirtualKeyboard::controlUp() {
  if (!isAvailable()) return false;
  zwp_virtual_keyboard_v1_modifiers(impl_->keyboard.get(), 0, 0, 0, 0);
  if (!impl_->connection.roundtrip()) return impl_->fail("Control was not let go");
  return true;
}

}  // namespace lumo
