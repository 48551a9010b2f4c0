/*
 * Turns a spring's progress into the drawer's drawing values, and works out the open frame that
 * the progress is measured against. Both calculations use only their arguments and leave curves
 * and screen limits to `StatusDrawerGeometry`.
 */
#include "kit/ui-models/DrawerPaint.hpp"

#include <algorithm>
#include <cmath>

#include "kit/ui-models/NotchSpring.hpp"
#include "kit/ui-models/StatusDrawerGeometry.hpp"

namespace lumo {

namespace {
// Maps NaN, infinities and negatives to 0, so an unusable content size falls back to the minimum
// width.
double sane(double v) { return std::isfinite(v) && v > 0 ? v : 0; }
}  // namespace

DrawerPaint DrawerPaint::at(double progress, const Rect& expanded, bool fused, bool reduceMotion) {
  // `p` keeps the spring's overshoot so the frame can pass its open size, while `c` is held to 0
  // to 1 for the shadow.
  const double p = std::isfinite(progress) ? progress : 0;
  const double c = std::clamp(p, 0.0, 1.0);
  DrawerPaint paint;
  paint.frame = StatusDrawerGeometry::interpolatedFrame(expanded, p);
  paint.topRadius = fused ? 0 : radius;
  paint.bottomRadius = radius;
  // The cap is reached at about 0.94, shortly before the drawer is fully open.
  paint.shadowOpacity = std::min(0.34 * c, 0.32);
  paint.panelOpacity = StatusDrawerGeometry::drawerOpacity(p);
  paint.contentOpacity = NotchContentReveal::expandedOpacity(p);
  const double blur = StatusDrawerGeometry::blurRadius(p, maxBlur);
  paint.blurRadius = reduceMotion || blur < 0.3 ? 0 : blur;
  return paint;
}

double DrawerPaint::topInset(const std::optional<Rect>& anchor) {
  return anchor ? sane(anchor->height) + 10 : statusContentInset;
}

Rect DrawerPaint::substituteButton(const Rect& screen) {
  return {screen.maxX() - 44, screen.maxY() - 24, 24, 22};
}

Rect DrawerPaint::expandedFrame(const std::optional<Rect>& anchor,
                                const std::optional<Rect>& buttonFrame, const Rect& screenFrame,
                                const Rect& visibleFrame, Size content, bool hostsCard) {
  const double inset = topInset(anchor);
  // Only a hosted card gets the top inset added to its height: a 200 high card under a 34 high
  // strip asks for 34 + 10 + 200 = 244.
  const Size size = hostsCard
                        ? Size{std::max(sane(content.width), 320.0), inset + sane(content.height)}
                        : Size{std::max(sane(content.width), 460.0), sane(content.height)};
  if (anchor) {
    return StatusDrawerGeometry::notchExpandedFrame(*anchor, screenFrame, visibleFrame, size);
  }
  return StatusDrawerGeometry::expandedFrame(buttonFrame.value_or(substituteButton(screenFrame)),
                                             visibleFrame, size);
}

}  // namespace lumo
