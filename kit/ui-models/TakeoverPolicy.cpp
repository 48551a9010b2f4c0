/*
 * Decides which events may take over the screen and computes the frames and opacities of that
 * surface. admit passes an event through three gates, its kind, the debounce of its class and the
 * shared budget, and writes state only after all three. The geometry functions keep no state.
 */
#include "kit/ui-models/TakeoverPolicy.hpp"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {
// NaN is caught first because std::clamp would hand it back unchanged.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }
double sane(double v) { return std::isfinite(v) && v > 0 ? v : 0; }
}  // namespace

bool mayTakeOver(TakeoverEvent e) {
  return e == TakeoverEvent::callStart || e == TakeoverEvent::sessionComplete;
}

// A negative budget, or a negative or NaN debounce, becomes 0.
TakeoverPolicy::TakeoverPolicy(int budget, double debounceSeconds)
    : budget_(std::max(0, budget)), debounceSeconds_(debounceSeconds >= 0 ? debounceSeconds : 0) {}

TakeoverDecision TakeoverPolicy::admit(TakeoverEvent event, double at) {
  if (!mayTakeOver(event)) return TakeoverDecision::ambient;
  const std::string key = event == TakeoverEvent::callStart ? "call" : "session";
  if (auto last = lastFire_.find(key); last != lastFire_.end()) {
    // Strict: an event exactly the debounce after the last grant is past the window. A
    // NaN time compares false and is refused as well.
    if (!(debounceSeconds_ <= at - last->second)) return TakeoverDecision::ambient;
  }
  if (used_ >= budget_) return TakeoverDecision::ambient;
  ++used_;
  lastFire_[key] = at;
  return TakeoverDecision::takeover;
}

Rect TakeoverGeometry::restFrame(Size content, Rect visible, double maxW, double maxH) {
  // The cap is applied after the 320 floor and wins: 0.6 of a 400 point screen gives 240.
  const double w = std::min(maxW * visible.width, std::max(sane(content.width), 320.0));
  const double h = std::min(maxH * visible.height, std::max(sane(content.height), 120.0));
  return {visible.midX() - w / 2, visible.midY() + 0.06 * visible.height - h / 2, w, h};
}

Point TakeoverGeometry::topCenterAnchor(Rect screen) { return {screen.midX(), screen.maxY()}; }
Point TakeoverGeometry::statusAnchor(Rect button) { return button.center(); }

Rect TakeoverGeometry::interpolatedFrame(Rect rest, Point anchor, double progress,
                                         double minScale) {
  // Progress above 1 is let through, so a spring that overshoots draws past the rest frame. Below
  // about -0.19 the scale would turn negative, hence the floor at 0.
  const double p = std::isfinite(progress) ? std::max(progress, 0.0) : 0.0;
  const double scale = minScale + (1 - minScale) * p;
  const double cx = anchor.x + p * (rest.midX() - anchor.x);
  const double cy = anchor.y + p * (rest.midY() - anchor.y);
  const double w = scale * rest.width;
  const double h = scale * rest.height;
  return {cx - w / 2, cy - h / 2, w, h};
}

double TakeoverGeometry::entranceOpacity(double p) { return clamp01(p / 0.4); }
double TakeoverGeometry::tetherOpacity(double p) { return clamp01(p / 0.6); }

}  // namespace lumo
