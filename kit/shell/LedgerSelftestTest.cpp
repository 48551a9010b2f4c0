/*
 * Runs the ledger self-test twice through test::SelftestRun and compares the two runs: the number
 * of checks is fixed, none may fail, and the first must leave no scratch behind.
 */
#include "kit/shell/LedgerSelftest.hpp"

#include <iostream>

#include <gtest/gtest.h>

#include "kit/privacy/test/SelftestRun.hpp"

namespace lumo {
namespace {

TEST(LedgerSelftest, ReportsFortyNineChecksAllTrueAndLeavesNoScratch) {
  const test::SelftestRun first(runLedgerSelftest);
  ASSERT_EQ(first.results.size(), 49u);
  EXPECT_EQ(first.failures(), std::vector<std::string>{});
  EXPECT_FALSE(first.leftScratch);
  RecordProperty("wall_seconds", std::to_string(first.seconds));
  std::cout << "ledger self-check: 49 checks in " << first.seconds << " s\n";

  // Deterministic apart from names, keys and times: a second run says the same.
  const test::SelftestRun second(runLedgerSelftest);
  // This size check is fatal because the loop below indexes both result lists by the first one's
  // length.
  ASSERT_EQ(second.results.size(), first.results.size());
  for (std::size_t i = 0; i < first.results.size(); ++i) {
    EXPECT_EQ(second.results[i].first, first.results[i].first);
  }
}

}  // namespace
}  // namespace lumo
