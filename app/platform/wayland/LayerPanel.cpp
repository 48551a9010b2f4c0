#include "app/platform/wayland/LayerPanel.hpp"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "app/platform/wayland/WaylandConnection.hpp"
#include "kit/base/Files.hpp"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace lumo {

namespace {

constexpr auto kConfigureWait = std::chrono::seconds(5);
constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT

}  // namespace

struct LayerPanel::Impl {
  Impl(const std::string& display, int topMargin) : connection(display), topMargin(topMargin) {}
  // Declared first, destroyed last: the objects below belong to it.
  WaylandConnection connection;
  int topMargin = 0;
  std::optional<std::pair<int, int>> placedAt;  // left, top; none: the top centre
  WaylandPtr<wl_compositor, wl_compositor_destroy> compositor;
  WaylandPtr<wl_shm, wl_shm_destroy> shm;
  WaylandPtr<zwlr_layer_shell_v1, zwlr_layer_shell_v1_destroy> shell;
  WaylandPtr<wl_seat, wl_seat_destroy> seat;
  WaylandPtr<wl_pointer, wl_pointer_destroy> pointer;
  WaylandPtr<wl_keyboard, wl_keyboard_destroy> keyboard;
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> xkb{
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), &xkb_context_unref};
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, &xkb_keymap_unref};
  std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> keyState{nullptr, &xkb_state_unref};
  bool keyboardWanted = false;
  bool keyboardHeld = false;  // the compositor gave our surface the keyboard
  bool lost = false;  // the compositor took the keyboard while wanted: let go after dispatch
  std::function<void(const LayerPanel::Key&)>* onKey = nullptr;
  std::function<void()>* onKeyboardLost = nullptr;
  WaylandPtr<wl_surface, wl_surface_destroy> surface;
  WaylandPtr<zwlr_layer_surface_v1, zwlr_layer_surface_v1_destroy> layer;
  WaylandPtr<wl_buffer, wl_buffer_destroy> buffer;
  bool configured = false;
  int width = 0, height = 0;
  int pointerX = 0, pointerY = 0;
  bool pointerInside = false;
  std::function<void(int, int)>* onPress = nullptr;
  std::string error;

  bool fail(const std::string& what) {
    error = what + (connection.error().empty() ? "" : ": " + connection.error());
    return false;
  }

  // The pixels in a shared-memory buffer of the compositor's.
  bool fillBuffer(int w, int h, const std::uint8_t* pixels, int stride) {
    const int rowBytes = w * 4;
    const std::size_t size = std::size_t(rowBytes) * std::size_t(h);
    UniqueFd file(memfd_create("lumo-panel", MFD_CLOEXEC));
    if (!file || ::ftruncate(file.get(), off_t(size)) != 0)
      return fail(std::string("no panel buffer: ") + std::strerror(errno));
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    if (map == MAP_FAILED) return fail(std::string("no panel buffer: ") + std::strerror(errno));
    for (int row = 0; row < h; ++row) {
      std::memcpy(static_cast<std::uint8_t*>(map) + std::size_t(row) * rowBytes,
                  pixels + std::size_t(row) * stride, rowBytes);
    }
    ::munmap(map, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm.get(), file.get(), std::int32_t(size));
    buffer.reset(wl_shm_pool_create_buffer(pool, 0, w, h, rowBytes, WL_SHM_FORMAT_ARGB8888));
    wl_shm_pool_destroy(pool);
    return true;
  }

  // Exclusive: sway 1.7 gives a layer the keyboard only so. On demand (layer shell 4) it
  // also gives, but then the app lost the window the person left for the card: replies
  // drafted from the card were refused for want of a pointed field.
  void applyKeyboard() {
    if (!layer) return;
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer.get(), keyboardWanted ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                                    : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  }

  void unmap() {
    keyboardHeld = false;
    layer.reset();
    surface.reset();
    configured = false;
    width = height = 0;
  }

  static void onConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                          std::uint32_t w, std::uint32_t h) {
    auto* self = static_cast<Impl*>(data);
    self->width = int(w);
    self->height = int(h);
    self->configured = true;
    zwlr_layer_surface_v1_ack_configure(layer, serial);
  }
  static void onClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Impl*>(data)->unmap(); }
  static constexpr zwlr_layer_surface_v1_listener layerListener = {onConfigure, onClosed};

  static void onEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* on, wl_fixed_t x,
                      wl_fixed_t y) {
    auto* self = static_cast<Impl*>(data);
    self->pointerInside = on && on == self->surface.get();
    self->pointerX = wl_fixed_to_int(x);
    self->pointerY = wl_fixed_to_int(y);
  }
  static void onLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    static_cast<Impl*>(data)->pointerInside = false;
  }
  static void onMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<Impl*>(data);
    self->pointerX = wl_fixed_to_int(x);
    self->pointerY = wl_fixed_to_int(y);
  }
  static void onButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                       std::uint32_t state) {
    auto* self = static_cast<Impl*>(data);
    if (!self->pointerInside || button != kLeftButton || state != WL_POINTER_BUTTON_STATE_PRESSED)
      return;
    if (self->onPress && *self->onPress) (*self->onPress)(self->pointerX, self->pointerY);
  }
  static void onAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
  // Bound at version 1: the events after axis never come.
  static constexpr wl_pointer_listener pointerListener = {
      onEnter, onLeave, onMotion, onButton, onAxis, nullptr, nullptr, nullptr, nullptr, nullptr};

  static void onKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                       std::uint32_t size) {
    auto* self = static_cast<Impl*>(data);
    UniqueFd file(fd);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !self->xkb) return;
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (map == MAP_FAILED) return;
    // The compositor's text is NUL-terminated within `size`.
    self->keymap.reset(xkb_keymap_new_from_buffer(self->xkb.get(), static_cast<const char*>(map),
                                                  strnlen(static_cast<const char*>(map), size),
                                                  XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS));
    ::munmap(map, size);
    self->keyState.reset(self->keymap ? xkb_state_new(self->keymap.get()) : nullptr);
  }
  static void onKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* on, wl_array*) {
    auto* self = static_cast<Impl*>(data);
    self->keyboardHeld = on && on == self->surface.get();
  }
  static void onKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
    auto* self = static_cast<Impl*>(data);
    // What we let go ourselves (hide, setKeyboard) stops being wanted first: a leave while it
    // is wanted is the compositor's, the person went to another window. From then on the
    // panel wants the keyboard no more, and no key reaches its owner.
    if (std::exchange(self->keyboardHeld, false) && self->keyboardWanted) {
      self->keyboardWanted = false;
      self->lost = true;
    }
  }

  // Sway 1.7 takes the keyboard from a layer at a click on a window only to give it straight
  // back (a leave, then an enter, in one burst): asking for none now hands it to the window
  // clicked. A compositor that keeps it all the same gets the panel unmapped, as setKeyboard
  // does; the owner's next show() maps it again.
  void letGoAfterLoss() {
    if (!std::exchange(lost, false)) return;
    if (layer && configured) {
      applyKeyboard();
      wl_surface_commit(surface.get());
      connection.roundtrip();
    }
    if (keyboardHeld) {
      unmap();
      connection.flush();
    }
    if (onKeyboardLost && *onKeyboardLost) (*onKeyboardLost)();
  }
  static void onKeyEvent(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code,
                         std::uint32_t state) {
    auto* self = static_cast<Impl*>(data);
    if (!self->keyboardHeld || !self->keyboardWanted || !self->keyState ||
        state != WL_KEYBOARD_KEY_STATE_PRESSED) {
      return;
    }
    if (!self->onKey || !*self->onKey) return;
    xkb_state* xs = self->keyState.get();
    const xkb_keycode_t keycode = code + 8;  // evdev codes, as xkb counts them
    LayerPanel::Key key;
    key.keysym = xkb_state_key_get_one_sym(xs, keycode);
    char text[64] = {};
    xkb_state_key_get_utf8(xs, keycode, text, sizeof text);
    key.text = text;
    const auto active = [xs](const char* name) {
      return xkb_state_mod_name_is_active(xs, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    key.shift = active(XKB_MOD_NAME_SHIFT);
    key.control = active(XKB_MOD_NAME_CTRL);
    key.alt = active(XKB_MOD_NAME_ALT);
    key.super = active(XKB_MOD_NAME_LOGO);
    (*self->onKey)(key);
  }
  static void onModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    auto* self = static_cast<Impl*>(data);
    if (self->keyState)
      xkb_state_update_mask(self->keyState.get(), depressed, latched, locked, 0, 0, group);
  }
  // Bound at version 1: no repeat information follows.
  static constexpr wl_keyboard_listener keyboardListener = {
      onKeymap, onKeyboardEnter, onKeyboardLeave, onKeyEvent, onModifiers, nullptr};

  static void onCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto* self = static_cast<Impl*>(data);
    const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (hasKeyboard && !self->keyboard) {
      self->keyboard.reset(wl_seat_get_keyboard(seat));
      wl_keyboard_add_listener(self->keyboard.get(), &keyboardListener, self);
    } else if (!hasKeyboard) {
      self->keyboard.reset();
      self->keyboardHeld = false;
    }
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (hasPointer && !self->pointer) {
      self->pointer.reset(wl_seat_get_pointer(seat));
      wl_pointer_add_listener(self->pointer.get(), &pointerListener, self);
    } else if (!hasPointer) {
      self->pointer.reset();
    }
  }
  static void onSeatName(void*, wl_seat*, const char*) {}
  static constexpr wl_seat_listener seatListener = {onCapabilities, onSeatName};
};

LayerPanel::LayerPanel(const std::string& display, int topMargin)
    : impl_(std::make_unique<Impl>(display, topMargin)) {
  auto& d = *impl_;
  d.onPress = &onPress;
  d.onKey = &onKey;
  d.onKeyboardLost = &onKeyboardLost;
  if (!d.connection.isConnected()) {
    d.fail("no compositor");
    return;
  }
  d.compositor.reset(d.connection.bind<wl_compositor>(wl_compositor_interface, 4, 4));
  d.shm.reset(d.connection.bind<wl_shm>(wl_shm_interface, 1, 1));
  d.shell.reset(d.connection.bind<zwlr_layer_shell_v1>(zwlr_layer_shell_v1_interface, 1, 4));
  if (!d.compositor || !d.shm || !d.shell) {
    d.shell.reset();
    d.fail("no layer shell on this desktop");
    return;
  }
  // Version 1 of the seat and pointer: the events above and nothing newer.
  if (d.connection.global("wl_seat")) {
    d.seat.reset(d.connection.bind<wl_seat>(wl_seat_interface, 1, 1));
    if (d.seat) wl_seat_add_listener(d.seat.get(), &Impl::seatListener, &d);
  }
  d.connection.roundtrip();
}

LayerPanel::~LayerPanel() {
  impl_->buffer.reset();
  impl_->unmap();
  impl_->connection.flush();
}

bool LayerPanel::isAvailable() const { return impl_->shell && impl_->connection.isConnected(); }
const std::string& LayerPanel::error() const { return impl_->error; }
bool LayerPanel::isShown() const { return bool(impl_->layer) && impl_->configured; }
int LayerPanel::configuredWidth() const { return impl_->width; }
int LayerPanel::configuredHeight() const { return impl_->height; }
int LayerPanel::fd() const {
  return impl_->connection.display() ? wl_display_get_fd(impl_->connection.display()) : -1;
}

bool LayerPanel::dispatch() {
  wl_display* d = impl_->connection.display();
  if (!d || !impl_->connection.isConnected()) return false;
  while (wl_display_prepare_read(d) != 0) {
    if (wl_display_dispatch_pending(d) < 0) return false;
  }
  wl_display_flush(d);
  pollfd ready = {wl_display_get_fd(d), POLLIN, 0};
  if (::poll(&ready, 1, 0) > 0) {
    if (wl_display_read_events(d) < 0) return false;
  } else {
    wl_display_cancel_read(d);
  }
  if (wl_display_dispatch_pending(d) < 0) return false;
  impl_->letGoAfterLoss();
  return impl_->connection.isConnected();
}

bool LayerPanel::show(int width, int height, const std::uint8_t* pixels, int stride) {
  auto& d = *impl_;
  if (!isAvailable() || width <= 0 || height <= 0 || stride < width * 4) return false;
  if (!d.layer) {
    d.surface.reset(wl_compositor_create_surface(d.compositor.get()));
    // The keyboard only while the operator summoned the panel: otherwise it takes no focus.
    d.layer.reset(zwlr_layer_shell_v1_get_layer_surface(d.shell.get(), d.surface.get(), nullptr,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "lumo"));
    zwlr_layer_surface_v1_add_listener(d.layer.get(), &Impl::layerListener, &d);
    d.applyKeyboard();
  }
  if (d.placedAt) {
    zwlr_layer_surface_v1_set_anchor(
        d.layer.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_margin(d.layer.get(), d.placedAt->second, 0, 0, d.placedAt->first);
  } else {
    zwlr_layer_surface_v1_set_anchor(d.layer.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP);
    zwlr_layer_surface_v1_set_margin(d.layer.get(), d.topMargin, 0, 0, 0);
  }
  if (width != d.width || height != d.height) {
    zwlr_layer_surface_v1_set_size(d.layer.get(), std::uint32_t(width), std::uint32_t(height));
    if (!d.configured) {
      // The first commit carries no buffer: the compositor answers it with a configure.
      wl_surface_commit(d.surface.get());
      if (!d.connection.dispatchUntil([&d] { return d.configured; }, kConfigureWait)) {
        d.unmap();
        return d.fail("the compositor did not place the panel");
      }
    }
  }
  if (!d.fillBuffer(width, height, pixels, stride)) return false;
  wl_surface_attach(d.surface.get(), d.buffer.get(), 0, 0);
  wl_surface_damage_buffer(d.surface.get(), 0, 0, width, height);
  wl_surface_commit(d.surface.get());
  if (!d.connection.roundtrip()) return d.fail("the compositor refused the panel");
  d.letGoAfterLoss();  // events the round trip took in
  return true;
}

void LayerPanel::place(int left, int top) { impl_->placedAt = std::make_pair(left, top); }

void LayerPanel::setKeyboard(bool wanted) {
  auto& d = *impl_;
  // A loss the owner has not heard of yet wins over what it asked before hearing of it.
  if (d.lost) {
    d.letGoAfterLoss();
    return;
  }
  if (wanted == d.keyboardWanted) return;
  d.keyboardWanted = wanted;
  if (!d.layer || !d.configured) return;
  // KWin leaves the keyboard on a mapped layer that stops asking for it (measured: no leave
  // within 30 s): a panel that holds it is unmapped instead, which every compositor answers
  // by giving the keyboard back; the owner's next show() maps it again, asking for none.
  if (!wanted && d.keyboardHeld) {
    hide();
    return;
  }
  d.applyKeyboard();
  wl_surface_commit(d.surface.get());
  d.connection.roundtrip();
  d.letGoAfterLoss();
}

bool LayerPanel::hasKeyboard() const { return impl_->keyboardHeld; }

void LayerPanel::hide() {
  impl_->unmap();
  impl_->connection.flush();
}

}  // namespace lumo
