#pragma once
// Reads what this desktop session offers Lumo (DesktopFacts) from the desktop itself: the
// tray host, the Wayland compositor's globals, KWin's ScreenShot2 and the shortcut portal
// on KDE, and GNOME's keybinding settings; and adds GNOME's custom shortcut once the
// operator says yes.
#include <functional>
#include <string>
#include "kit/shell/DesktopReach.hpp"

class QObject;

namespace lumo {

struct DesktopProbe {
  // Blocks for round trips to the compositor and the desktop's portals: seconds where a
  // portal is slow or never answers. Main thread only (it asks Qt for the tray).
  static DesktopFacts read(bool accessibility);
  // The same for any thread: the tray is the caller's to say.
  static DesktopFacts read(bool accessibility, bool trayHost);
  // Main thread, at once: what needs no round trip (the session's desktop, the tray, GNOME's
  // shortcut settings; all of it on X11). What the portals say is pending until read().
  static DesktopFacts readWithoutAsking(bool accessibility);
  // Main thread: reads on a worker (on X11, where nothing is asked, at once) and hands the
  // facts to `done` on `context`'s thread, from its event loop; not at all once `context`
  // is gone. The worker holds nothing of the caller's, so one still
  // asking at quit touches nothing freed (the application waits for its pool's work).
  static void readInBackground(bool accessibility, QObject* context,
                               std::function<void(const DesktopFacts&)> done);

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
