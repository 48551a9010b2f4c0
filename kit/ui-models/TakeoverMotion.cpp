/*
 * Moves one spring between 0 (a seed at the anchor) and 1 (the rest frame) and turns its value
 * into a frame and opacities. present and update lay out the frames before they set the spring;
 * dismiss sends it back to 0. step advances it and reports each change of phase once, while paint
 * only reads the state.
 */
#include "kit/ui-models/TakeoverMotion.hpp"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {
double sane(double v) { return std::isfinite(v) && v > 0 ? v : 0; }
}  // namespace

TakeoverMotion::TakeoverMotion()
    : spring_(NotchMotionModel::drawerResponse, NotchMotionModel::drawerDamping, 0, 0) {}

void TakeoverMotion::layout(Size content, const Rect& screenFrame, const Rect& visibleFrame) {
  const Size padded{sane(content.width) + 2 * contentPad, sane(content.height) + 2 * contentPad};
  // Cards keep their width: on a narrow screen (a netbook with large text is 683 points wide)
  // the frame takes more than its usual share rather than cut the card, short of the edges.
  const double usual = 0.6, widest = 0.96;
  const double visibleWidth = sane(visibleFrame.width);
  // The share is a cap, not a size. A 504 point card pads to 536; on 683 points that is 0.78, so
  // it fits whole. A padded 332 on 1512 is raised to 0.6, yet the frame stays 332 wide.
  const double share =
      visibleWidth > 0 ? std::clamp(padded.width / visibleWidth, usual, widest) : usual;
  rest_ = TakeoverGeometry::restFrame(padded, visibleFrame, share, 0.8);
  enterAnchor_ = TakeoverGeometry::topCenterAnchor(screenFrame);
}

void TakeoverMotion::present(Size content, const Rect& screenFrame, const Rect& visibleFrame,
                             bool reduceMotion) {
  layout(content, screenFrame, visibleFrame);
  currentAnchor_ = enterAnchor_;
  if (reduceMotion) {
    spring_.reset(1);
    phase_ = Phase::shown;
    return;
  }
  spring_.reset(0);
  spring_.retarget(1);
  phase_ = Phase::presenting;
}

bool TakeoverMotion::update(Size content, const Rect& screenFrame, const Rect& visibleFrame) {
  // Refused while tethering too, so a late card cannot revive a takeover on its way out.
  if (!isShowing()) return false;
  layout(content, screenFrame, visibleFrame);
  currentAnchor_ = enterAnchor_;
  spring_.reset(1);
  phase_ = Phase::shown;
  return true;
}

bool TakeoverMotion::dismiss(const std::optional<Point>& statusAnchor, bool reduceMotion) {
  if (!isShowing()) return false;
  if (statusAnchor) currentAnchor_ = *statusAnchor;
  phase_ = Phase::tethering;
  // Under reduce motion the target stays at 1, so step never reports nowHidden; fadeOutFinished
  // has to end the phase.
  if (!reduceMotion) spring_.retarget(0);
  return true;
}

bool TakeoverMotion::withdraw() {
  const bool wasUp = phase_ != Phase::hidden;
  spring_.reset(0);
  phase_ = Phase::hidden;
  return wasUp;
}

void TakeoverMotion::fadeOutFinished() {
  // If present ran again during the fade, the phase has moved on and this late call does nothing.
  if (phase_ == Phase::tethering) withdraw();
}

TakeoverMotion::Settled TakeoverMotion::step(double dt) {
  spring_.step(dt);
  if (!spring_.isSettled()) return Settled::nothing;
  spring_.reset(spring_.target());  // at rest exactly on the rest frame or the anchor
  if (phase_ == Phase::tethering && spring_.target() == 0) {
    phase_ = Phase::hidden;
    return Settled::nowHidden;
  }
  if (phase_ == Phase::presenting) {
    phase_ = Phase::shown;
    return Settled::nowShown;
  }
  return Settled::nothing;
}

TakeoverMotion::Paint TakeoverMotion::paint() const {
  const double p = spring_.value();
  Paint out;
  out.frame = TakeoverGeometry::interpolatedFrame(rest_, currentAnchor_, p);
  out.shadowOpacity = std::min(0.42 * std::clamp(p, 0.0, 1.0), 0.32);
  const bool back = phase_ == Phase::tethering;
  out.panelOpacity =
      back ? TakeoverGeometry::tetherOpacity(p) : TakeoverGeometry::entranceOpacity(p);
  // Content waits for the panel: 0 up to p = 0.55, 0.5 at 0.75, full from 0.95. On the way back
  // only the panel fades.
  out.contentOpacity = back ? 1.0 : std::clamp((p - 0.55) / (0.95 - 0.55), 0.0, 1.0);
  return out;
}

}  // namespace lumo
