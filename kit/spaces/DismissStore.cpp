#include "kit/spaces/DismissStore.hpp"

#include <optional>
#include <vector>
#include "kit/base/Error.hpp"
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

}  // namespace

DismissStore::DismissStore(const Workspace& workspace)
    : url_(workspace.agentDir() / "proposals-dismissed.json") {}

std::set<std::string> DismissStore::load() const {
  return read(url_).value_or(std::set<std::string>{});
}

void DismissStore::add(const std::string& token) const {
  auto current = read(url_);
  if (!current) {
    if (!setAsideCorrupt(url_, "spaces")) {
      throw Error("cannot set aside the undecodable " + url_.filename().string());
    }
    current.emplace();
  }
  current->insert(text::toLower(text::sanitizeUtf8(token)));
  std::vector<std::string> sorted(current->begin(), current->end());
  sortInTextOrder(sorted);
  writeFileAtomically(url_, toPrettyJson(Json(sorted)));
}

}  // namespace lumo
