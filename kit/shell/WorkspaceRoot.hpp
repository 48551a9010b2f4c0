#pragma once
// Where the workspace lives: LUMO_WORKSPACE when set and not empty (taken as written, a
// relative path from the current folder, no "~"), else "lumo" in the home folder.
#include <filesystem>
#include <optional>
#include <string>

namespace lumo {

struct WorkspaceRoot {
  static constexpr const char* environmentKey = "LUMO_WORKSPACE";

  static std::filesystem::path resolve(const std::optional<std::string>& environmentValue,
                                       const std::filesystem::path& home);
  // The same from this process's environment ($HOME, else the password database).
  static std::filesystem::path fromEnvironment();
  static std::optional<std::string> environmentValue();
};

}  // namespace lumo
