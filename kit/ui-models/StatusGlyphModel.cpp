#include "kit/ui-models/StatusGlyphModel.hpp"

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

}  // namespace lumo
