#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "kit/hands/DesktopAccess.hpp"

namespace lumo {

// Synthesized keys through the XTest extension, on a connection of its own: Control+V,
// Control+Z, Shift+Control+Z and BackSpace for the typist, sent only while the X input focus is
// inside the window they are meant for and the caller's last check holds. Each press waits for a
// round trip, so the server has queued the keys before the caller starts waiting for their effect.
class XTestKeys {
 public:
  XTestKeys();  // connects to $DISPLAY
  ~XTestKeys();
  XTestKeys(const XTestKeys&) = delete;
  XTestKeys& operator=(const XTestKeys&) = delete;

  // False without a display or the XTEST extension: there is no event source.
  bool isAvailable() const;
  // `beforeKey` is asked right before the keys; false sends nothing. `afterControl`, when
  // given, is asked once Control is down and the server has passed it on: false lets Control
  // go with no V (focusElsewhere). Without it V follows Control at once.
  KeyPost pressPaste(std::uint32_t intoWindow, const std::function<bool()>& beforeKey,
                     const std::function<bool()>& afterControl = {});
  // Control+Z, checked as pressPaste is: a browser's own undo of a paste that went astray.
  KeyPost pressUndo(std::uint32_t intoWindow, const std::function<bool()>& afterControl);
  // Shift+Control+Z, checked as pressUndo is: the browser's redo of an undo that went into
  // another element than the one it was meant for.
  KeyPost pressRedo(std::uint32_t intoWindow, const std::function<bool()>& afterControl);
  KeyPost pressBackSpace(std::uint32_t intoWindow, const std::function<bool()>& beforeKey);
  // The server's time now, read with a round trip: at or after every key sent before.
  // Empty without a display or when the server does not answer within a second.
  std::optional<std::uint32_t> serverTime();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
