#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/memory/LedgerFile.hpp"

// Strict field reads for the hands' file and script formats: a required member must be
// present with its exact JSON type; an optional one may be missing or null, and any other
// type fails the whole record. (nlohmann's own get<> would read 1.5 or true as a number.)
namespace lumo::strict {

inline const Json& objectOf(const Json& j) {
  if (!j.is_object()) throw Error("not an object");
  return j;
}

inline const Json& member(const Json& j, const char* key) {
  if (!j.is_object()) throw Error("not an object");
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) throw Error(std::string("missing \"") + key + "\"");
  return *it;
}

inline const Json* optionalMember(const Json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

inline std::int64_t integer(const Json& v, const char* key) {
  if (!v.is_number_integer()) throw Error(std::string("\"") + key + "\" is not a whole number");
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX)
    throw Error(std::string("\"") + key + "\" is out of range");
  return v.get<std::int64_t>();
}

inline std::int64_t requiredInt(const Json& j, const char* key) {
  return integer(member(j, key), key);
}

inline double requiredDouble(const Json& j, const char* key) {
  const Json& v = member(j, key);
  if (!v.is_number()) throw Error(std::string("\"") + key + "\" is not a number");
  return v.get<double>();
}

inline bool requiredBool(const Json& j, const char* key) {
  const Json& v = member(j, key);
  if (!v.is_boolean()) throw Error(std::string("\"") + key + "\" is not true or false");
  return v.get<bool>();
}

inline std::vector<std::string> stringList(const Json& v, const char* key) {
  if (!v.is_array()) throw Error(std::string("\"") + key + "\" is not a list");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) throw Error(std::string("\"") + key + "\" holds a non-text element");
    out.push_back(e.get<std::string>());
  }
  return out;
}

inline std::vector<std::string> requiredStringList(const Json& j, const char* key) {
  return stringList(member(j, key), key);
}

inline std::optional<std::vector<std::string>> optionalStringList(const Json& j, const char* key) {
  const Json* v = optionalMember(j, key);
  if (!v) return std::nullopt;
  return stringList(*v, key);
}

}  // namespace lumo::strict
