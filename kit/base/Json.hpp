#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

using Json = nlohmann::json;

// The workspace's file form: pretty-printed (two spaces), keys sorted, no trailing newline.
std::string toPrettyJson(const Json& value);
// One line, keys sorted: the JSON Lines form of ledgers and journals.
std::string toCompactJson(const Json& value);

// Parses text; nullopt on malformed JSON or invalid UTF-8 (never throws).
std::optional<Json> parseJson(std::string_view text);

// A lenient read of a JSON file: a missing file is `missing`, an unreadable or
// undecodable one carries the reason in `error`; `value` is null in both cases.
struct JsonFileRead {
  Json value;
  bool missing = false;
  std::optional<std::string> error;
  bool ok() const { return !missing && !error; }
};
JsonFileRead readJsonFile(const std::filesystem::path& path);

// Writes `value` pretty-printed, atomically (temporary file, fsync, rename). Throws Error.
void writeJsonFile(const std::filesystem::path& path, const Json& value);

// Optional fields: absent optionals are omitted on write; null, missing or mistyped
// values read as absent.
template <class T>
void putOptional(Json& j, const char* key, const std::optional<T>& value) {
  if (value) j[key] = *value;
}

template <class T>
std::optional<T> getOptional(const Json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  try {
    return it->template get<T>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

// A required-with-default field: missing, null or mistyped reads as `fallback`.
template <class T>
T getOr(const Json& j, const char* key, T fallback) {
  auto v = getOptional<T>(j, key);
  return v ? std::move(*v) : std::move(fallback);
}

}  // namespace lumo
