#include "app/island/Motion.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace lumo
