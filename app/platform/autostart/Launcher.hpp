#pragma once
// The launcher in the user's applications menu ($XDG_DATA_HOME/applications), so a desktop
// without a tray still has a way to Lumo: it runs `lumo --summon`.
#include <filesystem>

namespace lumo {

struct Launcher {
  static std::filesystem::path forUser();
  // Writes the entry at `entry` for `executable` unless it is already current; an entry
  // without Lumo's marker is the operator's and is left as it is. False when nothing
  // could be written.
  static bool install(const std::filesystem::path& entry, const std::filesystem::path& executable);
};

}  // namespace lumo
