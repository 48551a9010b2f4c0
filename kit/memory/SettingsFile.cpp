#include "kit/memory/SettingsFile.hpp"

#include <system_error>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"

namespace fs = std::filesystem;

namespace lumo {

std::optional<Json> SettingsFile::readObject(const fs::path& file) {
  auto bytes = readFile(file);
  if (!bytes) return std::nullopt;
  auto parsed = parseJson(*bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

void SettingsFile::save(const fs::path& file, const Json& value, const Decodes& decodes) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw Error("cannot create " + file.parent_path().string() + ": " + ec.message());

  // Every save holds the file's lock, so of two processes saving at once neither sets aside
  // or removes what the other is writing.
  const FileLock::Guard guard(file);
  removeLeftoverTemporaries(file);
  // A hand-edited file that no longer decodes is kept beside the new one.
  if (fs::exists(fs::symlink_status(file, ec))) {
    auto object = readObject(file);
    if ((!object || !decodes(*object)) && !setAsideCorrupt(file, "memory")) {
      throw Error(file.filename().string() + " does not decode and could not be set aside");
    }
  }
  writeFileAtomically(file, toPrettyJson(value));
}

}  // namespace lumo
