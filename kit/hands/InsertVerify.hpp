#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "kit/hands/Inserter.hpp"
#include "kit/spaces/SpaceResolver.hpp"

namespace lumo {

// Read-back checks of a typed reply.
struct InsertVerify {
  // Whether the field shows the expected text once both are NFC, split at Unicode white
  // space and rejoined with single blanks (a case-sensitive substring test). An absent
  // field never does; an expected text of white space only always does.
  static bool pasteLanded(const std::optional<std::string>& fieldText, std::string_view expected);
  // Same application (and process and window, when both sides know them) and the same
  // window title, or both untitled; of one window known by its id on both sides, a title
  // on one side only is the same window. Names and subroles are not compared.
  static bool targetMatches(const InsertTarget& captured, const InsertTarget& current);
  // The whitespace-normalized NFC form pasteLanded compares.
  static std::string normalized(std::string_view text);
};

struct InsertGate {
  // The space a resolver decision settles on: a stay's space, a switch at or above the
  // floor; none otherwise.
  static std::optional<std::string> resolvedSpace(const SwitchDecision& decision, double floor);
};

}  // namespace lumo
