#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"

// Strict field reads for the kit's file, ledger and script formats: a required member must
// be present with its exact JSON type; an optional one may be missing or null, and any
// other type fails the whole record. (nlohmann's own get<> would read 1.5 or true as a
// number.) The throwing reads serve from_json; the hot line readers, which must not pay for
// an exception per bad line, use the non-throwing ones at the end.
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

inline std::string requiredString(const Json& j, const char* key) {
  const Json& v = member(j, key);
  if (!v.is_string()) throw Error(std::string("\"") + key + "\" is not text");
  return v.get<std::string>();
}

inline std::optional<std::string> optionalString(const Json& j, const char* key) {
  const Json* v = j.is_object() ? optionalMember(j, key) : nullptr;
  if (!v) return std::nullopt;
  if (!v->is_string()) throw Error(std::string("\"") + key + "\" is not text");
  return v->get<std::string>();
}

inline std::optional<double> optionalDouble(const Json& j, const char* key) {
  const Json* v = j.is_object() ? optionalMember(j, key) : nullptr;
  if (!v) return std::nullopt;
  if (!v->is_number()) throw Error(std::string("\"") + key + "\" is not a number");
  return v->get<double>();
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

// Non-throwing reads. A whole JSON number within the signed 64-bit range; nullopt for any
// other value (1.5, 3.0, 2^63, text, null).
inline std::optional<std::int64_t> wholeNumber(const Json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX) return std::nullopt;
  return v.get<std::int64_t>();
}

// The member as a whole number; nullopt when missing or anything else.
inline std::optional<std::int64_t> wholeNumberField(const Json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  return it == j.end() ? std::nullopt : wholeNumber(*it);
}

// The member's text; nullptr when missing or not text.
inline const std::string* textField(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// Optional members without throwing: missing or null leaves `out` empty and is true; a
// value of another kind is false (the record does not decode).
inline bool optionalField(const Json& j, const char* key, std::optional<std::string>& out) {
  out.reset();
  const Json* v = j.is_object() ? optionalMember(j, key) : nullptr;
  if (!v) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

inline bool optionalField(const Json& j, const char* key, std::optional<std::int64_t>& out) {
  out.reset();
  const Json* v = j.is_object() ? optionalMember(j, key) : nullptr;
  if (!v) return true;
  out = wholeNumber(*v);
  return out.has_value();
}

}  // namespace lumo::strict
