/*
 * Measures each step from the last finite reading; a non-finite one leaves that reading unchanged.
 */
#include "kit/ui-models/FrameStep.hpp"

#include <algorithm>
#include <cmath>

namespace lumo {

double FrameStep::next(double now) {
  if (!std::isfinite(now)) return 0;
  const double dt = last_ < 0 ? firstStep : std::clamp(now - last_, 0.0, maxStep);
  last_ = now;
  return dt;
}

}  // namespace lumo
