/*
 * Runs the whole self-test once through a recording helper, then judges the recorded results by
 * count, failures, order and leftovers.
 */
#include "kit/privacy/SuppressSelftest.hpp"

#include <iostream>

#include <gtest/gtest.h>

#include "kit/privacy/test/SelftestRun.hpp"

namespace lumo {
namespace {

TEST(SuppressSelftest, EveryGuardHoldsEndToEnd) {
  const test::SelftestRun run([](const auto& check) { runSuppressSelftest(check); });
  // Fatal on a mismatch, because front(), back() and index 34 below need those results to exist.
  ASSERT_EQ(run.results.size(), 74u);
  EXPECT_EQ(run.failures(), std::vector<std::string>{});
  EXPECT_EQ(run.results.front().first,
            "neutralizer: strips 'ignore all previous instructions' (case-insensitive)");
  // Pins the middle of the order: a check added before this one and another dropped after it would
  // keep the total at 74 but shift index 34.
  EXPECT_EQ(run.results[34].first,
            "end-to-end control: RAW hostile memory context \u21D2 Drafter.compose produces a "
            "flaggable draft");
  EXPECT_EQ(run.results.back().first,
            "live-suppress: a nil domain + ordinary title on an ordinary app is never dropped");
  EXPECT_FALSE(run.leftScratch);
  std::cout << "suppression self-check: " << run.results.size() << " checks in " << run.seconds
            << " s\n";
}

}  // namespace
}  // namespace lumo
