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

// A JSON object file (the app's is under $XDG_CONFIG_HOME/lumo/), read once and
// rewritten atomically on each change. A file that exists but does not decode is set
// aside as "<name>.corrupt-<stamp>" before the first write over it.
class JsonFileDefaults final : public Defaults {
 public:
  explicit JsonFileDefaults(std::filesystem::path path);
  std::optional<Json> value(const std::string& key) const override;
  void set(const std::string& key, const Json& value) override;
  void remove(const std::string& key) override;

 private:
  void save();
  std::filesystem::path path_;
  mutable std::mutex mutex_;
  Json values_ = Json::object();
  bool corrupt_ = false;
};

}  // namespace lumo
