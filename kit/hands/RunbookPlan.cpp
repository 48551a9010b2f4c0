/*
 * Decides whether a whole plan can be undone; one step without an inverse is enough to say no.
 */
#include "kit/hands/RunbookPlan.hpp"

#include <algorithm>

namespace lumo {

bool RunbookPlan::reversible() const {
  return std::all_of(steps.begin(), steps.end(),
                     [](const PlannedShellStep& s) { return s.inverse.has_value(); });
}

}  // namespace lumo
