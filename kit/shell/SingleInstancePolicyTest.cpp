/*
 * Runs the pid filter on two direct cases, then runs its built-in self-check and turns each
 * reported case into a test expectation.
 */
#include "kit/shell/SingleInstancePolicy.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(SingleInstancePolicy, NewestLaunchWins) {
  const std::optional<std::string> id = SingleInstancePolicy::appID;
  EXPECT_EQ(SingleInstancePolicy::pidsToTerminate(id, {10, 20, 30, 40}, 20),
            (std::vector<std::int32_t>{10, 30, 40}));
  EXPECT_TRUE(SingleInstancePolicy::pidsToTerminate(std::nullopt, {10, 30}, 20).empty());
}

TEST(SingleInstancePolicy, SelftestPassesEveryCase) {
  int checks = 0;
  runSingleInstanceSelftest([&](const std::string& name, bool ok) {
    ++checks;
    EXPECT_TRUE(ok) << name;
  });
  // The expectations sit inside the callback, so a self-check that reported no case would
  // otherwise pass.
  EXPECT_GT(checks, 0);
}

}  // namespace
}  // namespace lumo
