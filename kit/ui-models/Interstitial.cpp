/*
 * Chooses a fixed time or a clamped request for a card.
 */
#include "kit/ui-models/Interstitial.hpp"

#include <cmath>

namespace lumo {

double Interstitial::presentSeconds(double requested, bool summoned) {
  return summoned ? summonedSeconds : recedeSeconds(requested);
}

double Interstitial::recedeSeconds(double requested) {
  // Must come before the comparisons: NaN fails both and would be returned unchanged.
  if (!std::isfinite(requested)) return ceilingSeconds;
  if (requested <= 0) return 0;
  if (requested > ceilingSeconds) return ceilingSeconds;
  return requested;
}

}  // namespace lumo
