/*
 * Reduces the activity signals to one collapsed state and one line of text. Both functions test
 * the signals in the same order, a call, then a hand phrase, then distilling, so they agree on
 * which activity wins; change the order in both together.
 */
#include "kit/ui-models/NotchStatusModel.hpp"

#include <algorithm>

#include "kit/ui-models/IslandStateModel.hpp"

namespace lumo {

std::string NotchCollapsed::label() const {
  switch (kind) {
    case Kind::needsYou:
      return std::to_string(number) + " need you";
    case Kind::call:
      return "Listening · " + std::to_string(number) + "m";
    case Kind::hand:
      return text;
    case Kind::idle:
      return "";
    case Kind::reading:
      return "Reading your day…";
  }
  // Reached only when kind holds a value outside the enumerators.
  return "";
}

NotchCollapsed NotchStatusModel::collapsed(const NotchSignals& s) {
  using K = NotchCollapsed::Kind;
  if (s.callActive) return {K::call, std::max(s.callMinutes, 0), ""};
  if (IslandStateModel::hasPhrase(s.handPhrase)) return {K::hand, 0, *s.handPhrase};
  if (s.distilling) return {K::reading, 0, ""};
  return {};
}

std::optional<std::string> NotchStatusModel::nowLine(const NotchSignals& s, int callCaught) {
  if (s.callActive) {
    std::string line = "Listening · " + std::to_string(std::max(s.callMinutes, 0)) + "m";
    // A zero or negative count adds nothing; 12 minutes and 3 segments give "Listening · 12m · 3
    // caught".
    if (callCaught > 0) line += " · " + std::to_string(callCaught) + " caught";
    return line;
  }
  if (IslandStateModel::hasPhrase(s.handPhrase)) return *s.handPhrase;
  if (s.distilling) return "Reading your day…";
  return std::nullopt;
}

}  // namespace lumo
