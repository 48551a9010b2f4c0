/*
 * Maps a correction's kind to a fixed word; only wrongDirection also looks at `to`, where anything
 * but exactly "i_owe" gives "waiting".
 */
#include "kit/ui-models/CorrectionVerb.hpp"

namespace lumo {

std::string CorrectionVerb::learnedTick() const {
  switch (kind) {
    case Kind::wrongSpace:
      return "refiled";
    case Kind::wrongDirection:
      return to == "i_owe" ? "yours now" : "waiting";
    case Kind::notTrue:
      return "forgotten";
    case Kind::neverThisKind:
      return "won't again";
  }
  return "";
}

}  // namespace lumo
