/*
 * Replays short lists of capture attempts into a new CaptureRecord and checks the state it reports
 * at a chosen moment.
 */
#include "kit/sight/CaptureRecord.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumo {
namespace {

using State = CaptureRecord::State;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(CaptureRecord, SaysWorkingOnlyAfterARecentCaptureGotPixels) {
  // Times are offsets from this base and are passed in, so an hour can go by without waiting.
  const auto t0 = CaptureRecord::Clock::time_point{} + std::chrono::hours(1);
  struct Attempt {
    bool gotPixels;
    CaptureRecord::Clock::duration at;
  };
  struct Case {
    std::string name;
    std::vector<Attempt> attempts;
    CaptureRecord::Clock::duration now;
    State state;
  };
  // A success fades and a failure does not: 11 minutes is past the 10 of kRecent and gives notYet,
  // yet a failure 60 minutes old is still failing. In the last row the failure at 50 s is recorded
  // first but outranks the success at 40 s.
  const std::vector<Case> cases = {
      {"nothing captured yet", {}, seconds(0), State::notYet},
      {"one good capture", {{true, seconds(0)}}, seconds(5), State::working},
      {"a good capture long ago", {{true, seconds(0)}}, minutes(11), State::notYet},
      {"the source stopped: every capture since fails",
       {{true, seconds(0)}, {false, seconds(30)}},
       seconds(31),
       State::failing},
      {"a failure stays failing however old", {{false, seconds(0)}}, minutes(60), State::failing},
      {"the source came back",
       {{false, seconds(0)}, {true, seconds(40)}},
       seconds(41),
       State::working},
      {"recorded out of order: the later attempt decides",
       {{false, seconds(50)}, {true, seconds(40)}},
       seconds(51),
       State::failing},
  };
  for (const auto& c : cases) {
    CaptureRecord record;
    for (const auto& a : c.attempts) record.record(a.gotPixels, t0 + a.at);
    EXPECT_EQ(record.state(t0 + c.now), c.state) << c.name;
  }
}

}  // namespace
}  // namespace lumo
