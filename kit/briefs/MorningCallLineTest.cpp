#include "kit/briefs/MorningCallLine.hpp"

#include <gtest/gtest.h>
#include "kit/base/test/ScopedTimeZone.hpp"

namespace lumo {
namespace {

TEST(MorningCallLineSelftest, EveryCheckPasses) {
  int count = 0;
  runMorningCallLineSelftest([&](const std::string& description, bool ok) {
    ++count;
    EXPECT_TRUE(ok) << description;
  });
  EXPECT_EQ(count, 21);
}

CallRecord at(std::string start, std::string end = "2026-07-16T08:00:00Z") {
  return {std::move(start), std::move(end), CallArtifact{std::nullopt, "Acme", {}, {}}};
}

TEST(MorningCallLine, StampsThatAreNotInternetDateTimes) {
  const TimePoint now = *parseIso("2026-07-16T09:00:00Z");
  struct Case {
    std::string start;
    bool recent;
    std::string when;
  };
  const std::vector<Case> cases = {
      {"2026-07-16T08:00:00Z", true, "Earlier today"},
      {"2026-07-16T10:00:00+02:00", true, "Earlier today"},  // 08:00 UTC
      {"2026-07-16T08:00:00.500Z", false, "Recently"},
      {"2026-07-16T08:00:00", false, "Recently"},
      {"2026-07-16", false, "Recently"},
      {"", false, "Recently"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MorningCallLine::recent({at(c.start)}, now, 2).size(), c.recent ? 1u : 0u) << c.start;
    EXPECT_EQ(MorningCallLine::whenWord(c.start, now, "UTC"), c.when) << c.start;
  }
  // An end before the start and an unparsed end both read "<1m".
  EXPECT_EQ(MorningCallLine::text(at("2026-07-16T08:00:00Z", "2026-07-16T07:00:00Z"), now, "UTC"),
            "Earlier today \u00B7 Acme \u00B7 <1m");
  EXPECT_EQ(MorningCallLine::text(at("2026-07-16T08:00:00Z", "later"), now, "UTC"),
            "Earlier today \u00B7 Acme \u00B7 <1m");
  EXPECT_TRUE(MorningCallLine::lines({}, now, "UTC", 2).empty());
  EXPECT_TRUE(MorningCallLine::lines({at("2026-07-16T08:00:00Z")}, now, "UTC", -1).empty());
}

TEST(MorningCallLine, TheCalendarDayIsTheZones) {
  // 23:30 UTC on the 15th is the 16th in Tokyo and still the 15th in New York.
  const TimePoint now = *parseIso("2026-07-16T01:00:00Z");
  EXPECT_EQ(MorningCallLine::whenWord("2026-07-15T23:30:00Z", now, "UTC"), "Yesterday");
  EXPECT_EQ(MorningCallLine::whenWord("2026-07-15T23:30:00Z", now, "Asia/Tokyo"), "Earlier today");
  EXPECT_EQ(MorningCallLine::whenWord("2026-07-15T23:30:00Z", now, "America/New_York"),
            "Earlier today");
  // Kiritimati is UTC+14: now is 15:00 on the 16th there.
  EXPECT_EQ(MorningCallLine::whenWord("2026-07-15T14:30:00Z", now, "Pacific/Kiritimati"),
            "Earlier today");
  EXPECT_EQ(MorningCallLine::whenWord("2026-07-15T09:00:00Z", now, "Pacific/Kiritimati"),
            "Yesterday");
  // New York's two clock changes: the local midnight moves, the calendar day holds.
  struct Case {
    std::string now, start, when;
  };
  const std::vector<Case> changes = {
      {"2026-03-08T12:00:00Z", "2026-03-08T04:30:00Z", "Yesterday"},      // 23:30 EST, 7th
      {"2026-03-08T12:00:00Z", "2026-03-08T05:30:00Z", "Earlier today"},  // 00:30 EST, 8th
      {"2026-11-01T12:00:00Z", "2026-11-01T03:30:00Z", "Yesterday"},      // 23:30 EDT, 31st
      {"2026-11-01T12:00:00Z", "2026-11-01T04:30:00Z", "Earlier today"},  // 00:30 EDT, 1st
  };
  for (const auto& c : changes)
    EXPECT_EQ(MorningCallLine::whenWord(c.start, *parseIso(c.now), "America/New_York"), c.when)
        << c.start;
  test::ScopedTimeZone zone("Asia/Tokyo");
  EXPECT_EQ(MorningCallLine::whenWord("2026-07-15T23:30:00Z", now, ""), "Earlier today");
}

}  // namespace
}  // namespace lumo
