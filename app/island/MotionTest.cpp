/*
 * Checks the motion self-test's report and the environment variable that starts it, then the check
 * spring's figures and its easing curve. The cases share no fixture, but the second one changes
 * LUMO_MOTION_CHECK for the whole process and unsets it before going on.
 */
#include "app/island/Motion.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace lumo {
namespace {

TEST(MotionSelftest, EightChecksPass) {
  std::ostringstream out;
  EXPECT_TRUE(MotionSelftest::run(out));
  const std::string text = out.str();
  EXPECT_NE(text.find("[✓] Motion.easeOut control points == (0.23, 1, 0.32, 1)\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n\nMotion self-test: 8/8 passed\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("[✗]"), std::string::npos) << text;
}

TEST(MotionSelftest, OnlyExactlyOneRuns) {
  for (const char* value : {"0", "yes", "", "11"}) {
    setenv("LUMO_MOTION_CHECK", value, 1);
    EXPECT_FALSE(MotionSelftest::runIfRequested()) << value;
  }
  unsetenv("LUMO_MOTION_CHECK");
  EXPECT_FALSE(MotionSelftest::runIfRequested());
  // The statement runs in a child process, so the exit it expects ends only the child, and the "1"
  // set there never reaches later tests.
  EXPECT_EXIT(
      {
        setenv("LUMO_MOTION_CHECK", "1", 1);
        MotionSelftest::runIfRequested();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CheckSpring, SettlesLikeASnap) {
  EXPECT_NEAR(CheckSpring::dampingRatio(), 0.503, 0.001);
  EXPECT_GT(CheckSpring::settlingDuration(), 0.3);
  EXPECT_LT(CheckSpring::settlingDuration(), 1.0);
}

TEST(CheckSpring, TheCurvePopsFromRestOvershootsAndLandsExactly) {
  EXPECT_DOUBLE_EQ(CheckSpring::at(0), CheckSpring::from);
  const double settle = CheckSpring::settlingDuration();
  // By its settling time the spring is inside the band the duration was measured with.
  EXPECT_NEAR(CheckSpring::at(settle), CheckSpring::to,
              0.0015 * (CheckSpring::to - CheckSpring::from));
  const QEasingCurve curve = CheckSpring::easing();
  EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
  // Compared exactly, unlike the spring at its settling time, which may still be 0.15% of the
  // travel away.
  EXPECT_EQ(curve.valueForProgress(1), 1);
  double peak = 0;
  // A spring released from rest at damping ratio 0.503 overshoots by about 16%, so the sampled
  // peak should lie near 1.16, between the two bounds.
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, curve.valueForProgress(i / 100.0));
  EXPECT_GT(peak, 1.05);  // under-damped: a real settle
  EXPECT_LT(peak, 1.3);
}

}  // namespace
}  // namespace lumo
