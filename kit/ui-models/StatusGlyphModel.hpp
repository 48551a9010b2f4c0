#pragma once
#include "kit/ui-models/NotchStatusModel.hpp"

namespace lumo {

enum class StatusGlyphAnimation { still, breathing, staticBusy };

// Whether the tray mark rests or breathes while the assistant works.
struct StatusGlyphModel {
  static constexpr double idleAlpha = 0.6;
  static constexpr double fullAlpha = 1.0;
  static constexpr double breathePeriod = 2.4;  // seconds, one full breath

  static bool working(const NotchSignals& state);
  static StatusGlyphAnimation animation(bool working, bool reduceMotion);
  static double restingAlpha(StatusGlyphAnimation animation);
};

}  // namespace lumo
