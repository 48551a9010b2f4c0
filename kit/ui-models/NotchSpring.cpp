/*
 * Steps a damped spring towards a target and supplies the notch's motion settings and content
 * opacities. The constructor and setters pass response and damping through the same clamps, so
 * step can divide by the response. Retargeting changes only the target and leaves value and
 * velocity for step to carry on from, while peakOvershoot runs step on a copy and so leaves the
 * spring as it was.
 */
#include "kit/ui-models/NotchSpring.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumo {

namespace {
constexpr double kMaxFrame = 1.0 / 30;
constexpr double kSubStep = 1.0 / 240;
constexpr double kSnap = 0.0002;
constexpr double kSettled = 0.0005;

// NaN and both infinities become 0.0001, like zero and negative values, so omega in step never
// divides by zero.
double clampedResponse(double r) { return std::isfinite(r) ? std::max(r, 0.0001) : 0.0001; }
double clampedDamping(double z) { return std::isfinite(z) ? std::max(z, 0.0) : 0.0; }
// NaN is caught first because std::clamp would hand it back unchanged.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }
}  // namespace

NotchSpring::NotchSpring(double response, double dampingRatio, double value,
                         std::optional<double> target)
    : response_(clampedResponse(response)),
      dampingRatio_(clampedDamping(dampingRatio)),
      value_(std::isfinite(value) ? value : 0.0),
      target_(target && std::isfinite(*target) ? *target : value_) {}

void NotchSpring::setResponse(double response) { response_ = clampedResponse(response); }
void NotchSpring::setDampingRatio(double ratio) { dampingRatio_ = clampedDamping(ratio); }

void NotchSpring::step(double dt) {
  if (dt > 0) {  // false for NaN as well
    double remaining = std::min(dt, kMaxFrame);
    const double omega = 2 * std::numbers::pi / response_;
    const double k = omega * omega;
    const double c = 2 * dampingRatio_ * omega;
    // The epsilon stops a last sub-step made only of rounding error.
    while (remaining > 1e-12) {
      const double h = std::min(remaining, kSubStep);
      // The order matters: the value moves by the velocity just updated (semi-implicit Euler), not
      // by the one from the previous sub-step.
      velocity_ += h * (-k * (value_ - target_) - c * velocity_);
      value_ += h * velocity_;
      remaining -= h;
    }
  }
  // Both must be small, since a spring passing its target at speed is close but not at rest.
  if (std::abs(value_ - target_) < kSnap && std::abs(velocity_) < kSnap) {
    value_ = target_;
    velocity_ = 0;
  }
}

void NotchSpring::retarget(double target) {
  if (std::isfinite(target)) target_ = target;
}

void NotchSpring::reset(double to) {
  if (!std::isfinite(to)) return;
  value_ = target_ = to;
  velocity_ = 0;
}

bool NotchSpring::isSettled() const {
  // Looser than the snap in step: at rest 0.0003 from the target it is settled, though value() is
  // not yet equal to target().
  return std::abs(value_ - target_) < kSettled && std::abs(velocity_) < kSettled;
}

double NotchSpring::peakOvershoot(double seconds) const {
  if (!(seconds > 0)) return value_;
  NotchSpring copy = *this;
  // Picks which side counts as the extreme; a spring already on its target counts as rising, so a
  // swing below it is not reported.
  const bool rising = value_ <= target_;
  double extreme = value_;
  // A bounded horizon: a caller's huge number must not spin forever.
  const double horizon = std::min(seconds, 600.0);
  for (double t = 0; t < horizon; t += 1.0 / 120) {
    copy.step(1.0 / 120);
    extreme = rising ? std::max(extreme, copy.value_) : std::min(extreme, copy.value_);
  }
  return extreme;
}

NotchMotion NotchMotionModel::motion(bool reduceMotion) {
  if (reduceMotion) return {0.001, 1.0, true};
  return {drawerResponse, drawerDamping, false};
}

// Falls from 1 at progress 0 through 0.5 at 0.11 to 0 at 0.22 and beyond.
double NotchContentReveal::collapsedOpacity(double p) { return clamp01((p - 0.22) / (0 - 0.22)); }
// Stays 0 up to 0.55, is 0.5 at 0.75 and reaches 1 at 0.95.
double NotchContentReveal::expandedOpacity(double p) { return clamp01((p - 0.55) / (0.95 - 0.55)); }

}  // namespace lumo
