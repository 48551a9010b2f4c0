#pragma once
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace lumo {

using Json = nlohmann::json;

// The workspace's file form: pretty-printed (two spaces), keys sorted, no trailing newline.
std::string toPrettyJson(const Json& value);
// One line, keys sorted: the JSON Lines form of ledgers and journals.
std::string toCompactJson(const Json& value);

// The deepest nesting of arrays and objects a read accepts. Nothing the assistant stores
// comes near it; a deeper document would overflow the stack when written or copied.
inline constexpr int kMaxJsonDepth = 64;
// Whether `text` nests arrays and objects deeper than kMaxJsonDepth (brackets inside
// strings do not count).
bool nestsTooDeep(std::string_view text);

// Parses text; nullopt on malformed JSON, invalid UTF-8 or nesting past kMaxJsonDepth
// (never throws).
std::optional<Json> parseJson(std::string_view text);

// `text` with every number too large for a double (1e999, a 400-digit integer) replaced
// by null, strings left as they are: one wild field in text from outside (a model reply)
// then reads as absent instead of failing the whole document. Text without such a number
// comes back unchanged.
std::string overflowingNumbersAsNull(std::string_view text);

// A lenient read of a JSON file: a missing file is `missing`, an unreadable or
// undecodable one (nesting past kMaxJsonDepth included) carries the reason in `error`;
// `value` is null in both cases.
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

// A JSON number as the integer type T when it holds exactly such a value (3 or 3.0, never
// 3.7, never past T's range); nullopt otherwise.
template <class T>
std::optional<T> exactInteger(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (!std::in_range<T>(u)) return std::nullopt;
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (!std::in_range<T>(i)) return std::nullopt;
    return static_cast<T>(i);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Beyond 2^53 a double no longer says which integer it meant.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0) {
      return std::nullopt;
    }
    const auto i = static_cast<std::int64_t>(d);
    if (!std::in_range<T>(i)) return std::nullopt;
    return static_cast<T>(i);
  }
  return std::nullopt;
}

// Reads a field as T; a number read as an integer must be one (3.7 is mistyped).
template <class T>
std::optional<T> getOptional(const Json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return exactInteger<T>(*it);
  }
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
