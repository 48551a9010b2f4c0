#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/Commitment.hpp"

namespace lumo {

// What a named entity is.
enum class EntityKind { person, company, project, unknown };

// The entity's relationship to the operator, as the extraction prompt defines it.
enum class EntityRole { client, project, vendor, person, selfCompany, other };

std::string toString(EntityKind kind);  // "person", "company", "project", "unknown"
std::string toString(EntityRole role);  // … "self" for selfCompany … "other"
// Exact JSON text only; nullopt for anything else.
std::optional<EntityKind> parseEntityKind(std::string_view text);
std::optional<EntityRole> parseEntityRole(std::string_view text);

struct ExtractedEntity {
  std::string name;
  EntityKind kind = EntityKind::unknown;
  EntityRole role = EntityRole::other;
  bool operator==(const ExtractedEntity&) const = default;
};

// The model's whole reply to one extraction request. Lists keep the model's order.
struct InteractionExtraction {
  std::vector<ExtractedEntity> entities;
  std::string summary;
  std::vector<Commitment> commitments;
  std::vector<std::string> decisions;
  std::vector<std::string> keyNumbers;  // "key_numbers"
  std::optional<std::string> topic;
};

// An entity needs a textual "name"; kind and role never fail (lower-cased exact match,
// else unknown / other). Throws lumo::Error for an entity without a name.
void to_json(nlohmann::json& j, const ExtractedEntity& e);
void from_json(const nlohmann::json& j, ExtractedEntity& e);

// Forgiving per field: a list with one unreadable member reads as empty, a missing or
// mistyped summary as "", a missing or mistyped topic as absent. Throws lumo::Error only
// when the value is not a JSON object.
void to_json(nlohmann::json& j, const InteractionExtraction& x);
void from_json(const nlohmann::json& j, InteractionExtraction& x);

}  // namespace lumo
