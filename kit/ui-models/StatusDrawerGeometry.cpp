#include "kit/ui-models/StatusDrawerGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {
constexpr double kMargin = StatusDrawerGeometry::screenMargin;

// Non-finite or negative content sizes read as zero, so the minimums apply.
double sane(double v) { return std::isfinite(v) && v > 0 ? v : 0; }
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

double clampX(double x, double w, const Rect& visible) {
  if (x + w > visible.maxX() - kMargin) x = visible.maxX() - kMargin - w;
  if (x < visible.minX() + kMargin) x = visible.minX() + kMargin;
  return x;
}

double height(const Rect& visible, const Size& content) {
  return std::min(StatusDrawerGeometry::tallestHeight(visible.height),
                  std::max(80.0, sane(content.height)));
}
}  // namespace

Rect StatusDrawerGeometry::notchExpandedFrame(Rect notch, Rect screenFrame, Rect visible,
                                              Size content) {
  const double w =
      std::min(std::max(notch.width + 48, sane(content.width)), visible.width - 2 * kMargin);
  const double x = clampX(notch.midX() - w / 2, w, visible);
  const double h = height(visible, content);
  return {x, screenFrame.maxY() - h, w, h};
}

Rect StatusDrawerGeometry::expandedFrame(Rect button, Rect visible, Size content) {
  const double w = std::min(visible.width - 2 * kMargin, std::max(200.0, sane(content.width)));
  const double x = clampX(button.midX() - w / 2, w, visible);
  // Below the icon's bottom edge as well when the icon reaches into the visible frame (a
  // tray that reserves no room): the drawer must never cover the mark that closes it.
  double top = visible.maxY() - topGap;
  if (button.midY() > visible.midY()) top = std::min(top, button.minY() - topGap);
  const double h = std::min(height(visible, content), std::max(0.0, top - visible.minY()));
  return {x, top - h, w, h};
}

Rect StatusDrawerGeometry::interpolatedFrame(Rect e, double progress, double minScale) {
  const double p = std::isfinite(progress) ? std::max(0.0, progress) : 0.0;
  const double k = minScale + (1 - minScale) * p;
  return {e.midX() - k * e.width / 2, e.maxY() - k * e.height, k * e.width, k * e.height};
}

double StatusDrawerGeometry::drawerOpacity(double progress) { return clamp01(progress / 0.4); }

double StatusDrawerGeometry::blurRadius(double progress, double maxBlur) {
  return maxBlur * (1 - clamp01(progress));
}

}  // namespace lumo
