/*
 * Tells which spaces have a pending forget by collecting names from the marker's JSON array; an
 * empty set means none, while nullopt means unknown, so callers must keep the two apart.
 */
#include "kit/memory/ForgetMarker.hpp"

#include "kit/base/FileLock.hpp"
#include "kit/base/Json.hpp"

namespace fs = std::filesystem;

namespace lumo {

fs::path ForgetMarker::path(const Workspace& workspace) {
  return workspace.agentDir() / "forget-pending.json";
}

std::optional<std::set<std::string>> ForgetMarker::spacesNamed(const Workspace& workspace) {
  const fs::path marker = path(workspace);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(marker, ec))) return std::set<std::string>{};
  JsonFileRead read;
  FileLock::withLock(marker, [&] { read = readJsonFile(marker); });
  // The marker can vanish between the check above and the locked read, which means nothing is
  // pending, not a failed read.
  if (read.missing) return std::set<std::string>{};
  if (!read.ok() || !read.value.is_array()) return std::nullopt;
  std::set<std::string> spaces;
  for (const auto& entry : read.value) {
    // A space forget is its id; other scopes are objects, a fact's naming its space.
    if (entry.is_string()) spaces.insert(entry.get<std::string>());
    if (entry.is_object()) {
      const auto space = entry.find("space");
      if (space != entry.end() && space->is_string()) spaces.insert(space->get<std::string>());
    }
  }
  return spaces;
}

}  // namespace lumo
