#pragma once
// The XDG autostart entry that starts Lumo at login: its text, and whether an existing
// entry is in effect; and the launcher entry in the applications menu.
#include <string>
#include <string_view>

namespace lumo {

struct AutostartEntry {
  static constexpr const char* fileName = "mx.tovel.lumo.desktop";

  // A Desktop Entry file whose Exec starts `executable`, quoted by the Desktop Entry
  // rules (double quotes when needed, "\" "\"" "`" "$" escaped inside them, "%" doubled,
  // then the string-value escaping of "\").
  static std::string contents(std::string_view executable);
  static std::string execArgument(std::string_view argument);
  // False when the entry hides itself (Hidden=true) or is switched off for GNOME
  // (X-GNOME-Autostart-enabled=false), the two ways desktops skip an entry.
  static bool isInEffect(std::string_view contents);

  // The applications menu's launcher, for desktops without a tray and for KDE: its Exec
  // runs `executable --summon`, which shows the running copy's day or starts Lumo. KWin
  // reads its X-KDE-DBUS-Restricted-Interfaces key to let `executable` use ScreenShot2.
  // The marker line tells an entry Lumo wrote from one the operator made.
  static constexpr const char* launcherMarker = "X-Lumo-Launcher=true";
  static std::string launcherContents(std::string_view executable);
};

}  // namespace lumo
