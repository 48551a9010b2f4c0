#pragma once

namespace lumo {

// How long the space-switch card stays up: a summoned card waits for the operator, any
// other recedes within a few seconds whatever its caller asked.
struct Interstitial {
  static constexpr double ceilingSeconds = 6.0;
  static constexpr double summonedSeconds = 30.0;

  static double presentSeconds(double requested, bool summoned);
  // The request within [0, ceiling]; NaN or an infinity gives the ceiling.
  static double recedeSeconds(double requested);
};

}  // namespace lumo
