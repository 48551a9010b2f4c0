/*
 * Drives the detection rules with hand-made polls, one `step` standing for one poll. The debouncer
 * keeps its streaks between steps, so within a test the order of the calls is the scenario, and
 * inserting or removing one shifts the later expectations. The roster test is a table of ids
 * checked against both lookups.
 */
#include "kit/calls/CallDetection.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using namespace CallDetection;

const CallDetectorInputs kLive{true, true, "us.zoom.xos"};
const CallDetectorInputs kIdle{false, false, std::nullopt};
// The user switched away mid-call: input still active, no conferencing app in front. It can
// continue a call but not start one.
const CallDetectorInputs kTalkingElsewhere{false, true, std::nullopt};

TEST(CallDetection, DecidesWithoutMemory) {
  const std::optional<std::string> zoom = "us.zoom.xos";
  EXPECT_EQ(decide(true, true, zoom, false), Decision(CallStarted{"us.zoom.xos"}));
  EXPECT_EQ(decide(true, true, zoom, true), Decision(None{}));
  EXPECT_EQ(decide(false, true, std::nullopt, true), Decision(None{}));
  // Compared with the line above, only the input differs, and that alone ends the call.
  EXPECT_EQ(decide(false, false, std::nullopt, true), Decision(CallEnded{}));
  EXPECT_EQ(decide(true, false, zoom, true), Decision(CallEnded{}));
  EXPECT_EQ(decide(false, true, std::nullopt, false), Decision(None{}));
  EXPECT_EQ(decide(true, true, std::nullopt, false), Decision(None{}));
}

TEST(CallDetectorDebounce, StartsAndEndsOncePerCall) {
  CallDetectorDebounce d(2, 2);
  EXPECT_EQ(d.step(kLive), Decision(None{}));
  EXPECT_EQ(d.step(kLive), Decision(CallStarted{"us.zoom.xos"}));
  EXPECT_EQ(d.step(kLive), Decision(None{}));
  // The first released poll is tolerated; the second completes the streak of two, and the third
  // reports nothing since the call is already over.
  EXPECT_EQ(d.step(kIdle), Decision(None{}));
  EXPECT_EQ(d.step(kIdle), Decision(CallEnded{}));
  EXPECT_EQ(d.step(kIdle), Decision(None{}));
  EXPECT_FALSE(d.inCall());

  CallDetectorDebounce broken(3, 3);
  // The live streak runs 1, 2, back to 0, then 1, so it never reaches three although three polls
  // were live.
  for (const auto& poll : {kLive, kLive, kIdle, kLive})
    EXPECT_EQ(broken.step(poll), Decision(None{}));
  EXPECT_FALSE(broken.inCall());
}

TEST(CallDetectorDebounce, SurvivesFocusSwitchesAndShortDrops) {
  CallDetectorDebounce d(2, 3);
  d.step(kLive);
  ASSERT_EQ(d.step(kLive), Decision(CallStarted{"us.zoom.xos"}));
  // Five polls without the app in front exceed the end streak of three, yet the input stays active
  // and so none of them counts as idle.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.step(kTalkingElsewhere), Decision(None{}));
  EXPECT_EQ(d.step(kLive), Decision(None{}));
  EXPECT_EQ(d.step(kIdle), Decision(None{}));
  EXPECT_EQ(d.step(kIdle), Decision(None{}));
  // Two idle polls have been counted; this active one resets them to zero, so three fresh ones are
  // needed below before the end is reported.
  EXPECT_EQ(d.step(kTalkingElsewhere), Decision(None{}));
  EXPECT_TRUE(d.inCall());
  EXPECT_EQ(d.step(kIdle), Decision(None{}));
  EXPECT_EQ(d.step(kIdle), Decision(None{}));
  EXPECT_EQ(d.step(kIdle), Decision(CallEnded{}));

  // Both streaks are clamped to one, giving a start and an end on single polls.
  CallDetectorDebounce eager(0, -4);
  EXPECT_EQ(eager.step(kLive), Decision(CallStarted{"us.zoom.xos"}));
  EXPECT_EQ(eager.step(kIdle), Decision(CallEnded{}));
}

TEST(ConferencingApps, KnowsTheRoster) {
  struct Case {
    std::optional<std::string> id;
    bool native, conferencing;
  };
  // Covers macOS and Linux ids, a browser that is conferencing but not native, an absent id, and a
  // wrong-case id that must not match.
  const std::vector<Case> cases = {
      {"us.zoom.xos", true, true},
      {"com.google.Chrome", false, true},
      {"com.apple.TextEdit", false, false},
      {std::nullopt, false, false},
      {"us.zoom.Zoom", true, true},
      {"teams-for-linux", true, true},
      {"firefox", false, true},
      {"US.ZOOM.XOS", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConferencingApps::isNative(c.id), c.native) << c.id.value_or("(none)");
    EXPECT_EQ(ConferencingApps::isConferencing(c.id), c.conferencing) << c.id.value_or("(none)");
  }
}

}  // namespace
}  // namespace lumo
