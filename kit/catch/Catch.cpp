/*
 * Maps catch kinds to text and back; the match is case-sensitive, and unknown text gives none
 * rather than a default.
 */
#include "kit/catch/Catch.hpp"

namespace lumo {

std::string toString(CatchKind kind) {
  return kind == CatchKind::doubleCount ? "doubleCount" : "totalMismatch";
}

std::optional<CatchKind> catchKindFromString(std::string_view raw) {
  if (raw == "doubleCount") return CatchKind::doubleCount;
  if (raw == "totalMismatch") return CatchKind::totalMismatch;
  return std::nullopt;
}

}  // namespace lumo
