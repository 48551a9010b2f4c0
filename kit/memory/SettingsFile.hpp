#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include "kit/base/Json.hpp"

namespace lumo {

// The small JSON settings files of agent/ (store.json, retention.json): read whole and
// decoded leniently, replaced whole.
struct SettingsFile {
  // Whether an object holds settings the reader accepts.
  using Decodes = std::function<bool(const Json& object)>;

  // The file's JSON object; nullopt when it is missing, unreadable, not JSON or not an
  // object.
  static std::optional<Json> readObject(const std::filesystem::path& file);

  // Writes `value` pretty-printed over `file`, atomically, creating its folder. A file
  // there that `decodes` refuses is set aside as "<name>.corrupt-<stamp>" first, never
  // written over. Throws lumo::Error.
  static void save(const std::filesystem::path& file, const Json& value, const Decodes& decodes);
};

}  // namespace lumo
