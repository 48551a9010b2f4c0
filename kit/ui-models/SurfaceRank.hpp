#pragma once
#include <optional>

namespace lumo {

// The priority of anything shown in the island; compared by raw value.
enum class SurfaceRank { toast = 0, ambient = 1, catchCard = 2, decision = 3 };

std::optional<SurfaceRank> surfaceRankFromRaw(int raw);

struct SurfaceArbiter {
  // Equal rank replaces; a lower one is refused only while a higher one is on screen.
  static bool mayPresent(SurfaceRank incoming, std::optional<SurfaceRank> current, bool visible);
};

// How long the space-switch card stays up.
struct Interstitial {
  static constexpr double ceilingSeconds = 6.0;
  static constexpr double summonedSeconds = 30.0;
  static double presentSeconds(double requested, bool summoned);
  // Non-finite → the ceiling; ≤ 0 → 0; above the ceiling → the ceiling.
  static double recedeSeconds(double requested);
};

}  // namespace lumo
