#include "kit/shell/WakeDetector.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(WakeDetector, ClockGapGrowthIsAWake) {
  struct Sample {
    double boottime, monotonic;
    bool wake;
  };
  // Samples every 30 s; the gap between the clocks is what suspend adds.
  const std::vector<Sample> samples = {
      {1000, 900, false},                           // baseline
      {1030, 930, false},                           // awake
      {1060.5, 960, false},                         // half a second of drift is noise
      {1090.5, 990, false},  {4090.5, 1020, true},  // slept ~50 min
      {4120.5, 1050, false}, {4135, 1055, false},   // 9.5 s growth: below the threshold
  };
  WakeDetector detector;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(detector.sample(samples[i].boottime, samples[i].monotonic), samples[i].wake)
        << "sample " << i;
  }
}

TEST(WakeDetector, OneWakeReportedTwiceCountsOnce) {
  WakeDetector detector;
  detector.sample(1000, 900);
  EXPECT_TRUE(detector.reportWake(910));     // the session's signal
  EXPECT_FALSE(detector.sample(5000, 930));  // the clock gap, same wake
  EXPECT_FALSE(detector.reportWake(965));    // a repeat within the minute
  EXPECT_TRUE(detector.sample(9000, 1000));  // a later sleep
  EXPECT_TRUE(detector.reportWake(1100));
}

}  // namespace
}  // namespace lumo
