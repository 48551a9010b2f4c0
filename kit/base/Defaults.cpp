/*
 * Typed settings lookups over a store of JSON values, kept either in memory or in one JSON file.
 * The typed getters go through `value` and turn an absent key or a value of the wrong type into
 * the caller's fallback. The file store rereads its file when the stamp changes, and edits it by
 * locking, rereading, changing and saving, so processes sharing the file build on each other's
 * changes. In both stores one mutex guards the values.
 */
#include "kit/base/Defaults.hpp"

#include <cmath>
#include <limits>

#include <sys/stat.h>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"

namespace lumo {

bool Defaults::boolean(const std::string& key, bool fallback) const {
  const auto v = value(key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::int64_t Defaults::integer(const std::string& key, std::int64_t fallback) const {
  const auto v = value(key);
  if (!v) return fallback;
  // Tested before the general integer case, which holds for unsigned values too:
  // 18446744073709551615 gives the fallback here instead of wrapping to -1.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(u)
               : fallback;
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    // 3.0 is an integer written by a tool that knows no other numbers; 3.5 is not.
    const double d = v->get<double>();
    // The bounds sit just inside the 64-bit range, because converting a double beyond it is
    // undefined: 1e19 gives the fallback.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) {
      return static_cast<std::int64_t>(d);
    }
  }
  return fallback;
}

double Defaults::number(const std::string& key, double fallback) const {
  const auto v = value(key);
  return v && v->is_number() ? v->get<double>() : fallback;
}

std::string Defaults::string(const std::string& key, const std::string& fallback) const {
  const auto v = value(key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

std::optional<std::string> Defaults::optionalString(const std::string& key) const {
  const auto v = value(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::vector<std::string> Defaults::strings(const std::string& key) const {
  std::vector<std::string> out;
  const auto v = value(key);
  if (!v || !v->is_array()) return out;
  for (const auto& item : *v) {
    // Items that are not text are skipped one by one, so ["a", 1, "b"] reads as a and b.
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<Json> InMemoryDefaults::value(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void InMemoryDefaults::set(const std::string& key, const Json& value) {
  std::lock_guard lock(mutex_);
  values_[key] = value;
}

void InMemoryDefaults::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  values_.erase(key);
}

JsonFileDefaults::JsonFileDefaults(std::filesystem::path path) : path_(std::move(path)) {
  std::lock_guard lock(mutex_);
  refresh(true);
}

JsonFileDefaults::Stamp JsonFileDefaults::currentStamp() const {
  struct stat st {};
  // A failed stat gives the same stamp each time, so a file that stays absent is not read again at
  // every lookup.
  if (::stat(path_.c_str(), &st) != 0) return {};
  const auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  // An atomic replacement shows in the inode, an edit in place in the size or times; the change
  // time also tells when the modification time was put back.
  return {true,
          static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size),
          ns(st.st_mtim),
          ns(st.st_ctim)};
}

void JsonFileDefaults::refresh(bool force) const {
  // Stamped before the read: a change racing the read is read again next time.
  const Stamp stamp = currentStamp();
  if (!force && readStamp_ == stamp) return;
  readStamp_ = stamp;
  // Cleared before reading, so keys from the previous version do not survive a file that vanished
  // or no longer parses.
  values_ = Json::object();
  corrupt_ = false;
  auto read = readJsonFile(path_);
  if (read.missing) return;
  // Valid JSON that is not an object, such as [1, 2], counts as corrupt too.
  if (read.ok() && read.value.is_object()) {
    values_ = std::move(read.value);
    return;
  }
  corrupt_ = true;
  log("settings", "cannot read " + path_.filename().string() + ": " +
                      read.error.value_or("not a JSON object") + "; using defaults");
}

std::optional<Json> JsonFileDefaults::value(const std::string& key) const {
  std::lock_guard lock(mutex_);
  refresh(false);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

template <class Edit>
void JsonFileDefaults::change(Edit&& edit) {
  const FileLock::Guard fileLock(path_);
  // A writer killed mid-write left its temporary; under the lock none is live.
  removeLeftoverTemporaries(path_);
  // Forced, and under the file lock: the edit must apply to what is on disk now, or saving would
  // undo another process's change.
  refresh(true);
  // Removing an absent key changes nothing and so writes nothing.
  if (!edit(values_)) return;
  save();
  // Keeps the next lookup from rereading our own write, or from reloading the old file over a
  // value that could not be saved.
  readStamp_ = currentStamp();
}

void JsonFileDefaults::set(const std::string& key, const Json& value) {
  std::lock_guard lock(mutex_);
  change([&](Json& values) {
    values[key] = value;
    return true;
  });
}

void JsonFileDefaults::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  change([&](Json& values) { return values.erase(key) > 0; });
}

// Called with the mutex held. A settings write that fails keeps the value in memory and
// logs, like the system preferences it stands for; it never takes the caller down.
void JsonFileDefaults::save() {
  if (corrupt_) {
    std::error_code ec;
    // If the file cannot be set aside but is no longer there, nothing can be lost and the save
    // goes ahead.
    if (!setAsideCorrupt(path_, "settings") &&
        std::filesystem::exists(std::filesystem::symlink_status(path_, ec))) {
      log("settings", "not saving over undecodable " + path_.filename().string());
      return;  // the undecodable file is never overwritten; retried on the next change
    }
    corrupt_ = false;
  }
  try {
    writeJsonFile(path_, values_);
  } catch (const Error& e) {
    log("settings", std::string("cannot save: ") + e.what());
  }
}

}  // namespace lumo
