#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Json.hpp"

namespace lumo {

// The settings store (keys "lumo.…"). Typed reads fall back to their default when the
// key is absent or holds another type: a Boolean key reads its default unless it holds
// a Boolean.
class Defaults {
 public:
  virtual ~Defaults() = default;
  virtual std::optional<Json> value(const std::string& key) const = 0;
  virtual void set(const std::string& key, const Json& value) = 0;
  virtual void remove(const std::string& key) = 0;

  bool boolean(const std::string& key, bool fallback) const;
  std::int64_t integer(const std::string& key, std::int64_t fallback) const;
  double number(const std::string& key, double fallback) const;
  std::string string(const std::string& key, const std::string& fallback) const;
  std::optional<std::string> optionalString(const std::string& key) const;
  // A list of strings; absent or mistyped reads empty, non-string members are skipped.
  std::vector<std::string> strings(const std::string& key) const;
};

// For tests and previews.
class InMemoryDefaults final : public Defaults {
 public:
  std::optional<Json> value(const std::string& key) const override;
  void set(const std::string& key, const Json& value) override;
  void remove(const std::string& key) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Json> values_;
};

// A JSON object file (the app's is under $XDG_CONFIG_HOME/lumo/), shared by every
// process that opens it: reads see the file as it is now (it is read again whenever its
// stamp changes, so outside edits show), and each change is a read-modify-write under the
// file's FileLock, so no writer's keys are lost to another's. Writes are atomic. A file
// that exists but does not decode (nesting beyond kMaxJsonDepth included) reads as empty
// and is set aside as "<name>.corrupt-<stamp>" before the first write over it.
class JsonFileDefaults final : public Defaults {
 public:
  explicit JsonFileDefaults(std::filesystem::path path);
  std::optional<Json> value(const std::string& key) const override;
  void set(const std::string& key, const Json& value) override;
  void remove(const std::string& key) override;

 private:
  // What identifies one version of the file; nullopt-like `present == false` when missing.
  struct Stamp {
    bool present = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp currentStamp() const;
  // Mutex held: re-reads the file when its stamp differs from the last read's (always
  // with `force`).
  void refresh(bool force) const;
  // Mutex held: one read-modify-write under the file lock; `edit` returns whether the
  // values changed.
  template <class Edit>
  void change(Edit&& edit);
  void save();

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  mutable Json values_ = Json::object();
  mutable bool corrupt_ = false;
  mutable std::optional<Stamp> readStamp_;
};

}  // namespace lumo
