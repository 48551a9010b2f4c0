#pragma once
// The XDG autostart entry that starts Lumo at login: its text, and whether an existing
// entry is in effect.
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
};

}  // namespace lumo
