/*
 * Connects to a Wayland compositor as a client and sets up a virtual keyboard on the first seat it
 * announces. The constructor does it in order: connect, collect the globals through the registry
 * callbacks, build a keymap, then create the keyboard and send it that keymap. A step that fails
 * returns early and leaves the keyboard null, which is what ok() reports. The destructor releases
 * whatever was obtained.
 */
#include "app/platform/desktop/test/SeatKeyboard.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace lumo::test {

struct SeatKeyboard::Impl {
  wl_display* display = nullptr;
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  zwp_virtual_keyboard_v1* keyboard = nullptr;
};

namespace {

void announced(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* impl = static_cast<SeatKeyboard::Impl*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !impl->seat) {
    // Bound at version 1, which has no release request, so wl_seat_destroy is enough later.
    impl->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    impl->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

// Must exist though empty: libwayland aborts on an event whose listener entry is null.
void removed(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistry = {&announced, &removed};

// The default layout's keymap, as the compositor reads it from a shared file.
int keymapFile(std::size_t& size) {
  auto* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return -1;
  // Null names let xkbcommon take its defaults, including any XKB_DEFAULT_* environment variables.
  auto* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  int fd = -1;
  if (text) {
    // The terminating NUL counts: a text of 5 characters gives a size of 6.
    size = std::strlen(text) + 1;
    fd = memfd_create("lumo-test-keymap", MFD_CLOEXEC);
    if (fd >= 0 && ::write(fd, text, size) != static_cast<ssize_t>(size)) {
      ::close(fd);
      fd = -1;
    }
  }
  std::free(text);
  if (keymap) xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return fd;
}

}  // namespace

SeatKeyboard::SeatKeyboard(const std::string& waylandSocket) : impl_(std::make_unique<Impl>()) {
  impl_->display = wl_display_connect(waylandSocket.c_str());
  if (!impl_->display) return;
  auto* registry = wl_display_get_registry(impl_->display);
  wl_registry_add_listener(registry, &kRegistry, impl_.get());
  // The globals arrive during this round trip; until it returns, seat and manager are still null.
  wl_display_roundtrip(impl_->display);
  wl_registry_destroy(registry);
  if (!impl_->seat || !impl_->manager) return;
  std::size_t size = 0;
  const int fd = keymapFile(size);
  if (fd < 0) return;
  impl_->keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(impl_->manager, impl_->seat);
  // libwayland duplicates the descriptor while queuing the request, so ours can be closed straight
  // after.
  zwp_virtual_keyboard_v1_keymap(impl_->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(size));
  ::close(fd);
  // A protocol error, such as the compositor refusing the keyboard, shows up only here, as -1.
  if (wl_display_roundtrip(impl_->display) < 0) impl_->keyboard = nullptr;
}

SeatKeyboard::~SeatKeyboard() {
  if (!impl_->display) return;
  if (impl_->keyboard) zwp_virtual_keyboard_v1_destroy(impl_->keyboard);
  if (impl_->manager) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(impl_->manager));
  if (impl_->seat) wl_seat_destroy(impl_->seat);
  // Disconnecting does not flush, so this sends the queued destroy request first.
  wl_display_roundtrip(impl_->display);
  wl_display_disconnect(impl_->display);
}

bool SeatKeyboard::ok() const { return impl_->keyboard != nullptr; }

}  // namespace lumo::test
