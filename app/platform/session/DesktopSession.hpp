#pragma once
#include <string>

namespace lumo {

// Which kind of desktop session Lumo runs in, read once from the environment the session
// gave it. On a Wayland session X11 calls see and reach only XWayland clients, so every
// platform layer picks its Wayland back-end from this, never from whether $DISPLAY answers.
struct DesktopSession {
  enum class Kind { x11, wayland };
  // The Wayland compositor family, which decides the key, capture and panel back-ends.
  enum class Desktop { wlroots, gnome, kde, other };

  Kind kind = Kind::x11;
  Desktop desktop = Desktop::other;

  bool isWayland() const { return kind == Kind::wayland; }
  // Whether Lumo's clipboard goes through the data-control protocol (wlroots, KWin): there a
  // client may set the clipboard only with a serial of its own recent input, which a tray app
  // rarely has, and the compositor drops the toolkit's request silently. GNOME's Lumo runs on
  // XWayland, whose clipboard the shell bridges.
  bool clipboardThroughDataControl() const {
    return isWayland() && (desktop == Desktop::wlroots || desktop == Desktop::kde);
  }

  // XDG_SESSION_TYPE=wayland or a set WAYLAND_DISPLAY chooses Wayland; XDG_CURRENT_DESKTOP
  // (a colon-separated list, any case) names the desktop, SWAYSOCK marks sway.
  static DesktopSession detect();
  static DesktopSession fromValues(const std::string& sessionType,
                                   const std::string& waylandDisplay,
                                   const std::string& currentDesktop, const std::string& swaySock);
};

const char* toString(DesktopSession::Desktop desktop);

}  // namespace lumo
