#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <unicode/gregocal.h>

#include "kit/base/LocalZone.hpp"
#include "kit/base/Zones.hpp"
#include "kit/briefs/WeekReviewSchedule.hpp"

namespace lumo {
namespace {

// Runs with TZ set to a zone and puts the process's zone back afterwards.
class ScopedTz {
 public:
  explicit ScopedTz(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTz() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

const char* const kZones[] = {"UTC",
                              "Europe/Berlin",
                              "America/New_York",
                              "America/Santiago",
                              "Australia/Sydney",
                              "Australia/Lord_Howe",
                              "Asia/Kolkata",
                              "America/St_Johns",
                              "Pacific/Chatham",
                              "Asia/Tehran"};

// The process's own zone is read through the C library, named zones through ICU: at every
// instant of a year (DST weeks in both hemispheres, half-hour and 45-minute offsets, a
// half-hour shift) the local schedule gives the slot and the week the named zone gives.
TEST(WeekSlot, TheLocalSlotIsTheScheduleOfTheZone) {
  const TimePoint start = *parseIso("2025-12-26T00:00:00Z");
  for (const char* zone : kZones) {
    ScopedTz tz(zone);
    int mismatches = 0;
    for (TimePoint t = start; t < start + std::chrono::hours(24 * 380) && mismatches < 5;
         t += std::chrono::minutes(7 * 60 + 13)) {
      const TimePoint local = WeekReviewSchedule::nextWeeklyFire(t, "");
      const TimePoint named = WeekReviewSchedule::nextWeeklyFire(t, zone);
      const bool same = local == named &&
                        WeekReviewSchedule::weekKey(t, "") == WeekReviewSchedule::weekKey(t, zone);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << zone << " at " << formatIso(t) << ": " << formatIso(local) << " vs "
                      << formatIso(named) << ", week " << WeekReviewSchedule::weekKey(t, "")
                      << " vs " << WeekReviewSchedule::weekKey(t, zone);
      }
    }
  }
}

// The week a clock changes in: the slot keeps its wall time, so the wait is an hour off.
TEST(WeekSlot, ADstWeekKeepsFiveOClock) {
  struct Case {
    const char* zone;
    const char* from;
    const char* slot;
  };
  const Case cases[] = {
      {"Europe/Berlin", "2026-03-28T09:00:00Z", "2026-04-03T15:00:00Z"},  // spring forward
      {"Europe/Berlin", "2026-03-27T15:59:59Z", "2026-03-27T16:00:00Z"},
      {"Europe/Berlin", "2026-10-24T09:00:00Z", "2026-10-30T16:00:00Z"},  // fall back
      {"America/New_York", "2026-03-07T12:00:00Z", "2026-03-13T21:00:00Z"},
      {"Australia/Sydney", "2026-04-04T00:00:00Z", "2026-04-10T07:00:00Z"},
      {"UTC", "2026-07-10T17:00:00Z", "2026-07-17T17:00:00Z"},
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.zone);
    EXPECT_EQ(formatIso(WeekReviewSchedule::nextWeeklyFire(*parseIso(c.from), "")), c.slot)
        << c.zone << " " << c.from;
    EXPECT_EQ(formatIso(WeekReviewSchedule::nextWeeklyFire(*parseIso(c.from), c.zone)), c.slot)
        << c.zone << " " << c.from;
  }
}

// The wall time itself where clocks change: a skipped hour moves to the first moment after
// the gap, a repeated one takes its first occurrence, as the ICU calendar resolves them.
TEST(WeekSlot, SkippedAndRepeatedWallTimesResolveAsTheCalendarDoes) {
  struct Case {
    const char* zone;
    int year, month, day, hour;
    const char* expected;
  };
  const Case cases[] = {
      {"Europe/Berlin", 2026, 3, 29, 2, "2026-03-29T01:00:00Z"},   // skipped
      {"Europe/Berlin", 2026, 10, 25, 2, "2026-10-25T00:00:00Z"},  // repeated
      {"America/New_York", 2026, 3, 8, 2, "2026-03-08T07:00:00Z"},
      {"America/New_York", 2026, 11, 1, 1, "2026-11-01T05:00:00Z"},
      {"Australia/Lord_Howe", 2026, 10, 4, 2, "2026-10-03T15:30:00Z"},  // half-hour shift
      {"America/Santiago", 2026, 9, 6, 0, "2026-09-06T04:00:00Z"},      // midnight skipped
      {"Asia/Kolkata", 2026, 7, 10, 17, "2026-07-10T11:30:00Z"},
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.zone);
    auto calendar = zones::gregorian(c.zone);
    ASSERT_NE(calendar, nullptr);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->clear();
    calendar->set(c.year, c.month - 1, c.day, c.hour, 0, 0);
    UErrorCode status = U_ZERO_ERROR;
    const TimePoint icu = zones::fromUDate(calendar->getTime(status));
    ASSERT_TRUE(U_SUCCESS(status));
    const auto day =
        static_cast<std::int64_t>(std::chrono::sys_days(std::chrono::year(c.year) / c.month / c.day)
                                      .time_since_epoch()
                                      .count());
    const TimePoint local = zones::local::at(day, c.hour);
    EXPECT_EQ(formatIso(local), formatIso(icu)) << c.zone;
    EXPECT_EQ(formatIso(local), c.expected) << c.zone;
  }
}

}  // namespace
}  // namespace lumo
