/*
 * Runs one table of requests through presentSeconds: a summoned card gets 30 seconds whatever was
 * asked, and any other request is held between 0 and 6.
 */
#include "kit/ui-models/Interstitial.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace lumo {
namespace {

TEST(Interstitial, SummonedWaitsOtherwiseTheRequestIsClamped) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double requested;
    bool summoned;
    double seconds;
  };
  // Both infinities and NaN give 6 when not summoned, so -inf does not end at 0 as -3 does.
  const Case cases[] = {
      {2, true, 30},
      {12, false, 6},
      {-3, false, 0},
      {0, false, 0},
      {-0.0, false, 0},
      {4.5, false, 4.5},
      {6, false, 6},
      {inf, false, 6},
      {-inf, false, 6},
      {std::numeric_limits<double>::quiet_NaN(), false, 6},
      {std::numeric_limits<double>::quiet_NaN(), true, 30},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Interstitial::presentSeconds(c.requested, c.summoned), c.seconds)
        << c.requested << " summoned=" << c.summoned;
}

}  // namespace
}  // namespace lumo
