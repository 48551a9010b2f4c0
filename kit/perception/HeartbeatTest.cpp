#include "kit/perception/Heartbeat.hpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "kit/base/test/ScopedTimeZone.hpp"

namespace lumo {
namespace {

// Sets TZ for one test and puts the old value back.
using ZoneGuard = test::ScopedTimeZone;

std::string local(TimePoint t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

TEST(Heartbeat, NextMorningIsAlwaysStrictlyLater) {
  // A POSIX rule rather than a zone name, so no time-zone database is needed.
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    std::string reference;  // UTC
    std::string next;       // local
  };
  const std::vector<Case> cases = {
      {"2026-07-01T05:00:00Z", "2026-07-01 08:30:00"},  // 07:00 local
      {"2026-07-01T06:29:59Z", "2026-07-01 08:30:00"},  // 08:29:59
      {"2026-07-01T06:30:00Z", "2026-07-02 08:30:00"},  // exactly 08:30
      {"2026-07-01T21:00:00Z", "2026-07-02 08:30:00"},  // 23:00
      {"2026-03-28T21:00:00Z", "2026-03-29 08:30:00"},  // the evening before summer time
      {"2026-10-24T21:00:00Z", "2026-10-25 08:30:00"},  // and before winter time
  };
  for (const auto& c : cases) {
    const auto reference = parseIso(c.reference);
    ASSERT_TRUE(reference) << c.reference;
    EXPECT_EQ(local(Heartbeat::nextMorning(*reference, 8, 30)), c.next) << c.reference;
  }
  // Across the spring change the next morning is 9h30 away (22:00 CET to 08:30 CEST).
  const auto evening = *parseIso("2026-03-28T21:00:00Z");
  EXPECT_EQ(Heartbeat::nextMorning(evening, 8, 30) - evening,
            std::chrono::hours(9) + std::chrono::minutes(30));
}

TEST(Heartbeat, NextMorningFollowsTheLocalDateFarFromUtc) {
  struct Case {
    const char* zone;
    std::string reference;  // UTC
    std::string next;       // local
  };
  const std::vector<Case> cases = {
      // UTC+14: the local date runs a day ahead of UTC's.
      {"<+14>-14", "2026-07-01T10:00:00Z", "2026-07-02 08:30:00"},  // local midnight
      {"<+14>-14", "2026-07-01T18:00:00Z", "2026-07-02 08:30:00"},  // 08:00 local
      {"<+14>-14", "2026-07-01T18:30:00Z", "2026-07-03 08:30:00"},  // 08:30 local
      // UTC-12: a day behind.
      {"<-12>12", "2026-07-01T05:00:00Z", "2026-07-01 08:30:00"},  // 17:00 the day before
      {"<-12>12", "2026-07-01T20:00:00Z", "2026-07-01 08:30:00"},  // 08:00 local
      {"<-12>12", "2026-07-01T23:59:59Z", "2026-07-02 08:30:00"},  // 11:59:59 local
  };
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    const auto reference = parseIso(c.reference);
    ASSERT_TRUE(reference) << c.reference;
    EXPECT_EQ(local(Heartbeat::nextMorning(*reference, 8, 30)), c.next)
        << c.zone << " " << c.reference;
  }
}

TEST(Heartbeat, NextMorningReadsTheZoneInForceNow) {
  // The zone changes under a running process (the operator travels, or TZ is set anew)
  // without anyone calling tzset: the morning is still 08:30 in the new zone.
  ZoneGuard zone("<-12>12");
  const auto reference = *parseIso("2026-07-01T20:00:00Z");  // 08:00 at UTC-12
  EXPECT_EQ(local(Heartbeat::nextMorning(reference, 8, 30)), "2026-07-01 08:30:00");
  ::setenv("TZ", "<+14>-14", 1);  // 10:00 the next day at UTC+14
  const auto next = Heartbeat::nextMorning(reference, 8, 30);
  ::tzset();
  EXPECT_EQ(local(next), "2026-07-03 08:30:00");
  EXPECT_EQ(formatIso(next), "2026-07-02T18:30:00Z");
}

}  // namespace
}  // namespace lumo
