/*
 * Converts the model's JSON reply to an InteractionExtraction and back. Reading starts in the
 * from_json for the whole reply, which throws unless the value is an object and then takes each
 * field by itself, so damage in one leaves the others readable. Lists of objects pass through
 * readList, where the JSON library calls the from_json of the member type; lists of text pass
 * through readTexts. Entity enumerations are lower-cased before the exact parse functions see
 * them, and toString supplies the spellings for both directions.
 */
#include "kit/extraction/InteractionExtraction.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

// All or nothing: one member that does not read empties the list.
template <class T>
std::vector<T> readList(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return {};
  try {
    // A throw from any member's from_json discards the members already converted: [{"name": "A"},
    // {"name": 7}] gives no entities, not one.
    return it->get<std::vector<T>>();
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<std::string> readTexts(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return {};
  std::vector<std::string> texts;
  texts.reserve(it->size());
  for (const auto& member : *it) {
    // Returns a fresh empty list rather than the texts so far, so ["a", 2] reads as empty and not
    // as ["a"].
    if (!member.is_string()) return {};
    texts.push_back(member.get<std::string>());
  }
  return texts;
}

// Enumerations describing entities never fail: a value that is not text, or text that
// is not a case once lower-cased (blanks kept), is the fallback.
std::string loweredText(const Json& value) {
  // The empty string matches no case, so null, numbers, arrays and objects end in the caller's
  // value_or fallback.
  return value.is_string() ? text::toLower(value.get<std::string>()) : std::string();
}

}  // namespace

std::string toString(EntityKind kind) {
  // A new enumerator needs a case here and an entry in parseEntityKind's list; without the case it
  // is written as "unknown".
  switch (kind) {
    case EntityKind::person:
      return "person";
    case EntityKind::company:
      return "company";
    case EntityKind::project:
      return "project";
    case EntityKind::unknown:
      break;
  }
  return "unknown";
}

std::string toString(EntityRole role) {
  switch (role) {
    case EntityRole::client:
      return "client";
    case EntityRole::project:
      return "project";
    case EntityRole::vendor:
      return "vendor";
    case EntityRole::person:
      return "person";
    case EntityRole::selfCompany:
      return "self";
    case EntityRole::other:
      break;
  }
  return "other";
}

std::optional<EntityKind> parseEntityKind(std::string_view text) {
  for (auto kind :
       {EntityKind::person, EntityKind::company, EntityKind::project, EntityKind::unknown}) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

std::optional<EntityRole> parseEntityRole(std::string_view text) {
  for (auto role : {EntityRole::client, EntityRole::project, EntityRole::vendor, EntityRole::person,
                    EntityRole::selfCompany, EntityRole::other}) {
    if (toString(role) == text) return role;
  }
  return std::nullopt;
}

void to_json(Json& j, const ExtractedEntity& e) {
  j = Json{{"name", e.name}, {"kind", toString(e.kind)}, {"role", toString(e.role)}};
}

void from_json(const Json& j, ExtractedEntity& e) {
  if (!j.is_object()) throw Error("entity: not an object");
  auto name = j.find("name");
  if (name == j.end() || !name->is_string()) throw Error("entity: no name");
  e.name = name->get<std::string>();
  auto kind = j.find("kind");
  // An absent key and an unmatched value end alike: "Company" is lowered and matches, "org"
  // becomes unknown, and neither makes the surrounding entities list fail.
  e.kind = kind == j.end() ? EntityKind::unknown
                           : parseEntityKind(loweredText(*kind)).value_or(EntityKind::unknown);
  auto role = j.find("role");
  e.role = role == j.end() ? EntityRole::other
                           : parseEntityRole(loweredText(*role)).value_or(EntityRole::other);
}

void to_json(Json& j, const InteractionExtraction& x) {
  j = Json{{"entities", x.entities},
           {"summary", x.summary},
           {"commitments", x.commitments},
           {"decisions", x.decisions},
           {"key_numbers", x.keyNumbers}};
  putOptional(j, "topic", x.topic);
}

void from_json(const Json& j, InteractionExtraction& x) {
  if (!j.is_object()) throw Error("extraction: the reply is not a JSON object");
  // Every field is assigned on each read, so an x that held an earlier reply keeps nothing of it.
  x.entities = readList<ExtractedEntity>(j, "entities");
  auto summary = j.find("summary");
  x.summary = summary != j.end() && summary->is_string() ? summary->get<std::string>() : "";
  x.commitments = readList<Commitment>(j, "commitments");
  x.decisions = readTexts(j, "decisions");
  x.keyNumbers = readTexts(j, "key_numbers");
  auto topic = j.find("topic");
  x.topic = topic != j.end() && topic->is_string() ? std::optional(topic->get<std::string>())
                                                   : std::nullopt;
}

}  // namespace lumo
