/*
 * Checks label() against a table of starts and pause states, then the texts that live() and
 * deadAir() wrap around such labels and verdicts.
 */
#include "kit/calls/CallIndicator.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CallIndicator, LabelsTitlesAndDeadAir) {
  const auto now = *parseIso("2026-07-15T15:03:30Z");
  struct Case {
    std::optional<std::string> start;
    bool paused;
    int caught;
    std::string label;
  };
  // Against 15:03:30, a start at 14:51:00 is twelve and a half minutes back and reads 12m, and the
  // pause hides its 4 caught. "soon" and the start with a fraction of a second do not parse, so
  // the label leaves the minutes out instead of showing 0m.
  const std::vector<Case> cases = {
      {"2026-07-15T15:00:00Z", false, 4, "listening · 3m · 4 caught"},
      {"2026-07-15T14:51:00Z", true, 4, "paused · 12m"},
      {std::nullopt, false, 0, "listening"},
      {"soon", false, 0, "listening"},
      {"2026-07-15T15:00:00.5Z", false, 0, "listening"},
      {"2026-07-15T16:00:00Z", false, 0, "listening · 0m"},  // a start in the future
  };
  for (const auto& c : cases)
    EXPECT_EQ(CallIndicator::label(c.start, c.paused, c.caught, now), c.label) << c.label;

  const auto live = CallIndicator::live("2026-07-15T15:00:00Z", false, 2, now);
  EXPECT_EQ(live.title, " listening · 3m · 2 caught");
  EXPECT_EQ(live.tooltip,
            "Lumo is capturing this call — listening · 3m · 2 caught. Click for the live call.");
  EXPECT_FALSE(live.attention);

  EXPECT_FALSE(CallIndicator::deadAir(CaptureHealth::healthy()));
  const auto warn = CallIndicator::deadAir(CaptureHealth::noFrames(CaptureSide::mic));
  // An assertion, not an expectation, because the lines after it dereference the value.
  ASSERT_TRUE(warn);
  EXPECT_EQ(warn->title, " ⚠ Lumo can’t hear your side of this call");
  EXPECT_TRUE(warn->tooltip.starts_with("Lumo can’t hear your side of this call. No audio is "));
  EXPECT_TRUE(warn->attention);
}

}  // namespace
}  // namespace lumo
