#pragma once
// Reads what this desktop session offers Lumo (DesktopFacts) from the desktop itself: the
// tray host, the Wayland compositor's globals, KWin's ScreenShot2 and the shortcut portal
// on KDE, and GNOME's keybinding settings; and adds GNOME's custom shortcut once the
// operator says yes.
#include <string>
#include "kit/shell/DesktopReach.hpp"

namespace lumo {

struct DesktopProbe {
  // Blocks for a round trip to the compositor.
  static DesktopFacts read(bool accessibility);

  // The compositor's globals, by interface name; empty when none answers.
  static std::vector<std::string> waylandGlobals();

  // Adds a custom shortcut named `name` running `command` on `accelerator` to GNOME's
  // keybinding settings, or updates the one that already runs `command` (or the bare
  // summon command). False when the settings are not installed or refuse the write.
  static bool addGnomeShortcut(const std::string& name, const std::string& command,
                               const std::string& accelerator);
  // The shortcut that runs `command`, as its accelerator; empty when there is none.
  static std::string gnomeShortcutFor(const std::string& command);
};

}  // namespace lumo
