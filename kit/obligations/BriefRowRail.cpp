/*
 * Picks a row's rail controls from its flags alone: `isInfo` is tested first and overrides the
 * rest, and `isProposal` clears all three.
 */
#include "kit/obligations/BriefRowRail.hpp"

namespace lumo {

BriefRowRail::Controls BriefRowRail::controls(bool canAct, bool canSnooze, bool isProposal,
                                              bool isInfo) {
  if (isInfo) return {};
  return {
      .draft = canAct && !isProposal, .later = canSnooze && !isProposal, .dismiss = !isProposal};
}

bool BriefRowRail::returnFires(bool canAct, bool resolved) { return canAct && !resolved; }

}  // namespace lumo
