/*
 * Checks the spring's handling of bad input: steps that must not advance it, oversized steps that
 * are capped, and non-finite parameters that are refused.
 */
#include "kit/ui-models/NotchSpring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumo {
namespace {

TEST(NotchSpring, BadStepsChangeNothingButTheSnap) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double dt : {nan, -1.0, 0.0, -inf}) {
    // Starting 0.75 from the target keeps the snap out of play, so any change would come from
    // integration.
    NotchSpring s(0.38, 0.8, 0.25, 1);
    s.step(dt);
    EXPECT_EQ(s.value(), 0.25) << dt;
    EXPECT_EQ(s.velocity(), 0) << dt;
  }
  NotchSpring near(0.38, 0.8, 0.99990, 1);
  near.step(nan);
  EXPECT_EQ(near.value(), 1);  // within the snap distance and at rest
}

TEST(NotchSpring, StalledFrameCountsAsOneThirtieth) {
  NotchSpring stalled(0.38, 0.8, 0, 1);
  NotchSpring normal(0.38, 0.8, 0, 1);
  // Both 10 and infinity are cut to 1/30, so two steps here equal the two normal ones.
  stalled.step(10);
  stalled.step(std::numeric_limits<double>::infinity());
  normal.step(1.0 / 30);
  normal.step(1.0 / 30);
  EXPECT_DOUBLE_EQ(stalled.value(), normal.value());
  EXPECT_TRUE(std::isfinite(stalled.velocity()));
}

TEST(NotchSpring, NonFiniteTargetsAndParametersAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // With a NaN target the spring takes its own start value, 0.5, as target.
  NotchSpring s(nan, nan, 0.5, nan);
  EXPECT_EQ(s.target(), 0.5);
  EXPECT_EQ(s.response(), 0.0001);
  EXPECT_EQ(s.dampingRatio(), 0);
  s.retarget(nan);
  s.reset(std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.target(), 0.5);
  EXPECT_EQ(s.value(), 0.5);
  EXPECT_EQ(s.peakOvershoot(nan), 0.5);
}

}  // namespace
}  // namespace lumo
