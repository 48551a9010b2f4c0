#include "kit/sight/PermissionAsking.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Clock = PermissionAsking::Clock;
using Answer = PermissionAsking::Answer;
using State = PermissionAsking::State;

TEST(PermissionAsking, OneDialogAtATimeAndAStallIsAskedAgainSoon) {
  PermissionAsking asking;
  const auto t0 = Clock::time_point{} + std::chrono::hours(1);
  EXPECT_EQ(asking.state(), State::idle);

  // While one read's dialog is out, no other read puts one up.
  EXPECT_TRUE(asking.begin(t0));
  EXPECT_FALSE(asking.begin(t0));
  EXPECT_FALSE(asking.begin(t0 + std::chrono::hours(1)));
  // No dialog is known to be up until the desktop takes the request.
  EXPECT_EQ(asking.state(), State::requesting);
  asking.shown();
  EXPECT_EQ(asking.state(), State::asking);
  EXPECT_FALSE(asking.begin(t0 + std::chrono::hours(1)));

  // The desktop stalled: no answer within the bound. Not asked again at once, but soon.
  asking.ended(Answer::noAnswer, t0 + asking.bounds().answerWait);
  EXPECT_EQ(asking.state(), State::askAgain);
  const auto again = t0 + asking.bounds().answerWait + asking.bounds().afterNoAnswer;
  EXPECT_EQ(asking.nextAsk(), again);
  EXPECT_FALSE(asking.begin(again - std::chrono::seconds(1)));
  EXPECT_TRUE(asking.begin(again));
  asking.ended(Answer::allowed, again + std::chrono::seconds(5));
  EXPECT_EQ(asking.state(), State::idle);
  EXPECT_EQ(asking.nextAsk(), std::nullopt);
}

TEST(PermissionAsking, ADialogClosedUnansweredWaitsLongAndARefusalStays) {
  const auto t0 = Clock::time_point{} + std::chrono::hours(1);
  struct Case {
    Answer answer;
    State state;
    std::optional<std::chrono::milliseconds> pause;
  };
  const Case cases[] = {
      {Answer::allowed, State::idle, std::nullopt},
      {Answer::refused, State::refused, std::nullopt},
      {Answer::closed, State::askAgain, PermissionAsking::Bounds{}.afterClosed},
      {Answer::unanswered, State::askAgain, PermissionAsking::Bounds{}.afterUnanswered},
      {Answer::noAnswer, State::askAgain, PermissionAsking::Bounds{}.afterNoAnswer},
      {Answer::stalled, State::askAgain, PermissionAsking::Bounds{}.afterStalled},
  };
  for (const auto& c : cases) {
    PermissionAsking asking;
    ASSERT_TRUE(asking.begin(t0));
    asking.ended(c.answer, t0);
    EXPECT_EQ(asking.state(), c.state) << int(c.answer);
    EXPECT_EQ(asking.nextAsk(), c.pause ? std::optional(t0 + *c.pause) : std::nullopt)
        << int(c.answer);
  }
}

// A desktop that stops answering with the request out: no other read asks meanwhile, and a
// request whose stall ended it is asked again at the next read.
TEST(PermissionAsking, AStalledRequestHoldsOthersAndIsAskedAgainAtOnce) {
  const auto t0 = Clock::time_point{} + std::chrono::hours(1);
  for (const bool taken : {false, true}) {
    PermissionAsking asking;
    ASSERT_TRUE(asking.begin(t0));
    if (taken) asking.shown();
    asking.stalled();
    EXPECT_EQ(asking.state(), State::stalledAsking) << taken;
    asking.shown();  // a dialog shown after the stall is no less suspect
    EXPECT_EQ(asking.state(), State::stalledAsking) << taken;
    EXPECT_FALSE(asking.begin(t0 + std::chrono::minutes(5))) << taken;
    asking.ended(Answer::stalled, t0 + std::chrono::minutes(1));
    EXPECT_TRUE(asking.begin(t0 + std::chrono::minutes(1))) << taken;
  }
  // Once a request ended, a stall heard late changes nothing.
  PermissionAsking asking;
  ASSERT_TRUE(asking.begin(t0));
  asking.ended(Answer::allowed, t0);
  asking.stalled();
  EXPECT_EQ(asking.state(), State::idle);
}

}  // namespace
}  // namespace lumo
