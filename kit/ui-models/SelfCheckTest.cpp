#include "kit/ui-models/SelfCheck.hpp"

#include <gtest/gtest.h>

#include "kit/ui-models/test/RowClip.hpp"

namespace lumo {
namespace {

// Runs a self-check and fails with the description of every case that did not pass.
void expectAllPass(const std::function<void(const SelfCheck&)>& run, int minimumCases) {
  int cases = 0;
  run([&](const std::string& description, bool passed) {
    ++cases;
    EXPECT_TRUE(passed) << description;
  });
  EXPECT_GE(cases, minimumCases);
}

TEST(SelfCheck, IslandPasses) { expectAllPass(runIslandSelftest, 10); }

TEST(SelfCheck, NotchPasses) {
  expectAllPass([](const SelfCheck& c) { runNotchSelftest(c, test::rowClip); }, 15);
}

TEST(SelfCheck, MorningSweepReportsFifteenPassingCases) {
  int cases = 0;
  std::string first, last;
  runMorningSweepSelftest([&](const std::string& d, bool passed) {
    if (cases++ == 0) first = d;
    last = d;
    EXPECT_TRUE(passed) << d;
  });
  EXPECT_EQ(cases, 15);
  EXPECT_EQ(first, "sweep.down: from no-focus lands on the first row");
  EXPECT_EQ(last, "sweep.escape: defocuses and emits .exit");
}

TEST(SelfCheck, TakeoverPasses) { expectAllPass(runTakeoverSelftest, 12); }

TEST(SelfCheck, InspectorPasses) { expectAllPass(runInspectorSelftest, 14); }

}  // namespace
}  // namespace lumo
