#pragma once
#include <string>

namespace lumo {

// A correction the operator makes on a card row; how each reaches memory is the
// correction sink's business.
struct CorrectionVerb {
  enum class Kind { wrongSpace, wrongDirection, notTrue, neverThisKind };
  Kind kind = Kind::notTrue;
  std::string to;  // the target space id or direction; empty for the two verbs without one

  static CorrectionVerb wrongSpace(std::string space) {
    return {Kind::wrongSpace, std::move(space)};
  }
  static CorrectionVerb wrongDirection(std::string direction) {
    return {Kind::wrongDirection, std::move(direction)};
  }
  static CorrectionVerb notTrue() { return {Kind::notTrue, {}}; }
  static CorrectionVerb neverThisKind() { return {Kind::neverThisKind, {}}; }

  // The word the row shows in place of its actions once the correction is applied.
  std::string learnedTick() const;
  bool operator==(const CorrectionVerb&) const = default;
};

}  // namespace lumo
