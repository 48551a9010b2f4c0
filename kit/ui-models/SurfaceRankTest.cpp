/*
 * Checks the rank rule, the raw conversion and the interstitial's clamping at their edges, with
 * plain calls and no fixture.
 */
#include "kit/ui-models/SurfaceRank.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lumo {
namespace {

TEST(SurfaceArbiter, RanksAndVisibility) {
  using R = SurfaceRank;
  EXPECT_TRUE(SurfaceArbiter::mayPresent(R::toast, std::nullopt, true));
  EXPECT_FALSE(SurfaceArbiter::mayPresent(R::ambient, R::decision, true));
  // The same ranks as the line above; only visibility differs, so a rank left over from a hidden
  // card blocks nothing.
  EXPECT_TRUE(SurfaceArbiter::mayPresent(R::ambient, R::decision, false));
  EXPECT_TRUE(SurfaceArbiter::mayPresent(R::decision, R::decision, true));
  EXPECT_FALSE(surfaceRankFromRaw(4));
  EXPECT_FALSE(surfaceRankFromRaw(-1));
  EXPECT_EQ(surfaceRankFromRaw(2), R::catchCard);
  EXPECT_TRUE(R::toast < R::ambient && R::ambient < R::catchCard && R::catchCard < R::decision);
}

TEST(Interstitial, Seconds) {
  EXPECT_EQ(Interstitial::presentSeconds(2, true), 30);
  EXPECT_EQ(Interstitial::presentSeconds(12, false), 6);
  EXPECT_EQ(Interstitial::presentSeconds(-3, false), 0);
  EXPECT_EQ(Interstitial::presentSeconds(std::nan(""), false), 6);
  // Not finite, so it gets the ceiling, although -3 gives 0.
  EXPECT_EQ(Interstitial::presentSeconds(-INFINITY, false), 6);
  EXPECT_EQ(Interstitial::presentSeconds(4.5, false), 4.5);
}

}  // namespace
}  // namespace lumo
