#pragma once
#include <memory>
#include <string>

namespace lumo {

// A keyboard of our own on the compositor's seat (wlroots' virtual-keyboard protocol), for
// the few keys the typist sends: Return, Tab, BackSpace and Control+V. It carries its own
// small keymap, so what a key means does not depend on the operator's layout. The
// compositor delivers the keys to whichever window holds its keyboard focus: callers check
// the front window first. It stays on the seat while it lives. One thread owns it.
class VirtualKeyboard {
 public:
  enum class Key { returnKey, tab, backSpace, v };

  // Connects to `display` (empty: $WAYLAND_DISPLAY) and uploads the keymap.
  explicit VirtualKeyboard(const std::string& display = {});
  ~VirtualKeyboard();
  VirtualKeyboard(const VirtualKeyboard&) = delete;
  VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

  // False when the compositor has no such protocol or refused us; error() says why.
  bool isAvailable() const;
  const std::string& error() const;

  // Presses and releases `key`, Control held around it when asked, and waits until the
  // compositor has handled both (so the focused window has been sent them). False when
  // the keys could not be sent.
  bool press(Key key, bool control = false);
  // The same Control+`key` in steps, so that a last check can run while Control is held:
  // Control down alone, then `key` and Control up, or Control up alone. Control goes as
  // modifier state only, no key of its own: a window sees no Control key it could act on.
  // Each waits until the compositor has handled it.
  bool controlDown();
  bool pressUnderControl(Key key);
  bool controlUp();

  // The keymap, xkb text format: the keys above and a Control key, each below the highest
  // keycode it names.
  static const std::string& keymap();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
