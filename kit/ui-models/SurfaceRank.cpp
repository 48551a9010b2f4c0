/*
 * Decides by rank who may take the island and clamps the interstitial's time, in functions that
 * keep no state.
 */
#include "kit/ui-models/SurfaceRank.hpp"

#include <cmath>

namespace lumo {

std::optional<SurfaceRank> surfaceRankFromRaw(int raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<SurfaceRank>(raw);
}

bool SurfaceArbiter::mayPresent(SurfaceRank incoming, std::optional<SurfaceRank> current,
                                bool visible) {
  return !current || !visible || incoming >= *current;
}

double Interstitial::presentSeconds(double requested, bool summoned) {
  return summoned ? summonedSeconds : recedeSeconds(requested);
}

double Interstitial::recedeSeconds(double requested) {
  // Must come first: NaN fails both comparisons below and would be returned as it is.
  if (!std::isfinite(requested)) return ceilingSeconds;
  if (requested <= 0) return 0;
  return requested > ceilingSeconds ? ceilingSeconds : requested;
}

}  // namespace lumo
