#include "kit/spaces/DismissStore.hpp"

#include <optional>
#include <vector>
#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/spaces/TextOrder.hpp"

namespace lumo {
namespace {

// nullopt when the file exists but is not an array of strings.
std::optional<std::set<std::string>> read(const std::filesystem::path& url) {
  const auto file = readJsonFile(url);
  if (file.missing) return std::set<std::string>{};
  if (!file.ok() || !file.value.is_array()) return std::nullopt;
  std::set<std::string> tokens;
  for (const auto& element : file.value) {
    if (!element.is_string()) return std::nullopt;
    tokens.insert(element.get<std::string>());
  }
  return tokens;
}

// Called under the file's lock: no temporary beside it is live, so any is a killed write's.
void write(const std::filesystem::path& url, const std::set<std::string>& tokens) {
  std::vector<std::string> sorted(tokens.begin(), tokens.end());
  sortInTextOrder(sorted);
  removeLeftoverTemporaries(url);
  writeFileAtomically(url, toPrettyJson(Json(sorted)));
}

}  // namespace

DismissStore::DismissStore(const Workspace& workspace)
    : url_(workspace.agentDir() / "proposals-dismissed.json") {}

std::set<std::string> DismissStore::load() const {
  return read(url_).value_or(std::set<std::string>{});
}

void DismissStore::add(const std::string& token) const {
  FileLock::withLock(url_, [&] {
    auto current = read(url_);
    if (!current) {
      if (!setAsideCorrupt(url_, "spaces")) {
        throw Error("cannot set aside the undecodable " + url_.filename().string());
      }
      current.emplace();
    }
    current->insert(text::toLower(text::sanitizeUtf8(token)));
    write(url_, *current);
  });
}

bool DismissStore::remove(const std::string& token) const {
  return FileLock::withLock(url_, [&] {
    auto current = read(url_);
    if (!current || current->erase(text::toLower(token)) == 0) return false;
    write(url_, *current);
    return true;
  });
}

}  // namespace lumo
