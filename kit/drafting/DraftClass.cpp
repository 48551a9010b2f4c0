/*
 * Converts draft classes to and from their raw text, in plain strings and in JSON; parsing
 * compares against toString, so the two directions cannot disagree.
 */
#include "kit/drafting/DraftClass.hpp"

#include <nlohmann/json.hpp>

namespace lumo {

std::string toString(DraftClass draftClass) {
  switch (draftClass) {
    case DraftClass::followUp:
      return "followUp";
    case DraftClass::intro:
      return "intro";
    case DraftClass::statusPing:
      return "statusPing";
    case DraftClass::nudge:
      return "nudge";
  }
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "followUp";
}

std::optional<DraftClass> parseDraftClass(std::string_view text) {
  for (const DraftClass c : kAllDraftClasses) {
    if (toString(c) == text) return c;
  }
  return std::nullopt;
}

void to_json(nlohmann::json& j, DraftClass draftClass) { j = toString(draftClass); }

void from_json(const nlohmann::json& j, DraftClass& draftClass) {
  // A JSON value that is not a string already throws inside get.
  const auto parsed = parseDraftClass(j.get<std::string>());
  if (!parsed) throw nlohmann::json::type_error::create(302, "not a draft class", &j);
  draftClass = *parsed;
}

}  // namespace lumo
