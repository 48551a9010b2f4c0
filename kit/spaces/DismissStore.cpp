#include "kit/spaces/DismissStore.hpp"

#include <optional>
#include <system_error>
#include <vector>
#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/JsonList.hpp"
#include "kit/base/Text.hpp"
#include "kit/spaces/TextOrder.hpp"

namespace lumo {
namespace {

// The tokens, element by element: one that is not text (or not even JSON) costs itself
// alone and is counted in `setAside`. `tokens` is nullopt when the file exists but is not
// a list, or cannot be read (`unreadable`).
struct Tokens {
  std::optional<std::set<std::string>> tokens;
  std::size_t setAside = 0;
  bool unreadable = false;
};

Tokens read(const std::filesystem::path& url) {
  std::error_code ec;
  if (std::filesystem::symlink_status(url, ec).type() == std::filesystem::file_type::not_found)
    return {std::set<std::string>{}};
  const auto bytes = readFile(url);
  if (!bytes) return {std::nullopt, 0, true};
  const auto list = decodeListByRecord<std::string>(*bytes, [](const Json& j) {
    if (!j.is_string()) throw Error("a dismissed token is not text");
    return j.get<std::string>();
  });
  if (!list) return {};
  if (list->setAside > 0) reportSetAside("spaces", url, bytes->size(), list->setAside);
  return {std::set<std::string>(list->records.begin(), list->records.end()), list->setAside};
}

// Before a write over a file holding what did not decode: kept aside, never lost. A file
// that cannot be read at all is never written over: its records would be lost unseen.
void keepAsideIfNeeded(const std::filesystem::path& url, const Tokens& current) {
  if (current.unreadable) {
    noteUnreadable(url, "spaces");
    throw Error(url.filename().string() + " cannot be read; nothing was written over it");
  }
  if (current.tokens && current.setAside == 0) return;
  if (!setAsideCorrupt(url, "spaces")) {
    throw Error("cannot set aside the undecodable " + url.filename().string());
  }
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
  return read(url_).tokens.value_or(std::set<std::string>{});
}

void DismissStore::add(const std::string& token) const {
  FileLock::withLock(url_, [&] {
    auto current = read(url_);
    keepAsideIfNeeded(url_, current);
    auto tokens = current.tokens.value_or(std::set<std::string>{});
    tokens.insert(text::toLower(text::sanitizeUtf8(token)));
    write(url_, tokens);
  });
}

bool DismissStore::remove(const std::string& token) const {
  return FileLock::withLock(url_, [&] {
    auto current = read(url_);
    if (!current.tokens || current.tokens->erase(text::toLower(token)) == 0) return false;
    keepAsideIfNeeded(url_, current);
    write(url_, *current.tokens);
    return true;
  });
}

}  // namespace lumo
