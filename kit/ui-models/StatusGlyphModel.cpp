#include "kit/ui-models/StatusGlyphModel.hpp"

#include <cmath>

#include "kit/ui-models/IslandStateModel.hpp"

namespace lumo {

bool StatusGlyphModel::working(const NotchSignals& s) {
  return s.callActive || IslandStateModel::hasPhrase(s.handPhrase) || s.distilling;
}

StatusGlyphAnimation StatusGlyphModel::animation(bool working, bool reduceMotion) {
  if (!working) return StatusGlyphAnimation::still;
  return reduceMotion ? StatusGlyphAnimation::staticBusy : StatusGlyphAnimation::breathing;
}

double StatusGlyphModel::restingAlpha(StatusGlyphAnimation a) {
  return a == StatusGlyphAnimation::still ? idleAlpha : fullAlpha;
}

double StatusGlyphModel::breathAlpha(double seconds) {
  if (!std::isfinite(seconds)) return fullAlpha;
  const double half = breathePeriod / 2;
  double phase = std::fmod(seconds, breathePeriod);
  if (phase < 0) phase += breathePeriod;
  const double u = phase < half ? phase / half : (breathePeriod - phase) / half;
  const double eased = (1 - std::cos(u * M_PI)) / 2;  // ease in and out
  return fullAlpha + (idleAlpha - fullAlpha) * eased;
}

}  // namespace lumo
