/*
 * Checks the time functions against fixed moments and tables of inputs with their expected
 * results. Tests that depend on the local zone set TZ through a scoped guard, so no zone leaks
 * into the next row or test. Most tables print the row's input on failure, which identifies the
 * broken case without a debugger. The zone rows need the system's time zone data for the named
 * zones.
 */
#include "kit/base/Time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Error.hpp"

namespace lumo {
namespace {
using namespace std::chrono;

// Builds a moment from a UTC date and time of day, independent of TZ and of the parser under test.
TimePoint at(sys_days day, hours h = hours{0}, minutes m = minutes{0}, seconds s = seconds{0}) {
  return TimePoint{day + h + m + s};
}

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The value is copied into a string at once, because the setenv that follows may invalidate
    // the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
  }
  ~ScopedTimeZone() {
    // An unset TZ and an empty TZ are different states, so a variable that did not exist is
    // removed again, not set to "".
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
  }

 private:
  // Empty when TZ was not set at construction.
  std::optional<std::string> previous_;
};

TEST(TimeIso, FormatsWholeSecondsInUtc) {
  EXPECT_EQ(formatIso(at(2026y / 12 / 12, 3h, 39min, 56s)), "2026-12-12T03:39:56Z");
  // The fraction is dropped, not rounded up to second 57.
  EXPECT_EQ(formatIso(at(2026y / 12 / 12, 3h, 39min, 56s) + 999ms), "2026-12-12T03:39:56Z");
  EXPECT_EQ(formatIso(TimePoint{}), "1970-01-01T00:00:00Z");
  // Just before the epoch the result must step back to the previous second; truncating toward zero
  // would print 1970-01-01T00:00:00Z.
  EXPECT_EQ(formatIso(TimePoint{} - 1ms), "1969-12-31T23:59:59Z");
  EXPECT_EQ(formatIso(at(2024y / 2 / 29, 23h, 59min, 59s)), "2024-02-29T23:59:59Z");
}

TEST(TimeIso, ParsesStrictlyWithWholeSecondsAndOffsets) {
  const TimePoint base = at(2026y / 12 / 12, 3h, 39min, 56s);
  struct Case {
    std::string text;
    std::optional<TimePoint> expected;
  };
  // The rows with an offset name the same instant as the base: 05:39:56 minus 2 hours is 03:39:56,
  // and 22:09:56 on the 11th plus 5:30 is 03:39:56 on the 12th. The refused rows mostly differ
  // from a valid stamp in one detail, such as a lower-case letter, a missing colon or a stray
  // space.
  const std::vector<Case> cases = {
      {"2026-12-12T03:39:56Z", base},
      {"2026-12-12T03:39:56.250Z", std::nullopt},
      {"2026-12-12T03:39:56.5Z", std::nullopt},
      {"2026-12-12T03:39:56.000+00:00", std::nullopt},
      {"2026-12-12T03:39:56+00:00", base},
      {"2026-12-12T05:39:56+02:00", base},
      {"2026-12-11T22:09:56-05:30", base},
      {"2024-02-29T00:00:00Z", at(2024y / 2 / 29)},
      {"2026-12-12 03:39:56Z", std::nullopt},
      {"2026-12-12T03:39:56", std::nullopt},
      {"2026-12-12T03:39:56z", std::nullopt},
      {"2026-12-12t03:39:56Z", std::nullopt},
      {"2026-12-12T03:39Z", std::nullopt},
      {"2026-12-12T03:39:56.Z", std::nullopt},
      {"2026-12-12T03:39:56+0000", std::nullopt},
      {"2026-12-12T03:39:56+00", std::nullopt},
      {"2026-12-12T03:39:56ZZ", std::nullopt},
      {" 2026-12-12T03:39:56Z", std::nullopt},
      {"2026-12-12T03:39:56Z ", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"9999-12-31T23:59:59Z", std::nullopt},  // past what the clock can count
      {"0001-01-01T00:00:00Z", std::nullopt},
      {"2026-04-31T00:00:00Z", std::nullopt},
      {"2026-12-12T24:00:00Z", std::nullopt},
      {"2026-12-12T23:60:00Z", std::nullopt},
      {"2026-12-12T23:59:60Z", std::nullopt},
      {"2026-1-12T03:39:56Z", std::nullopt},
      {"+2026-12-12T03:39:56Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIso(c.text), c.expected) << c.text;
  // Formatting a parsed stamp gives back the same text.
  EXPECT_EQ(formatIso(*parseIso("2026-12-12T03:39:56Z")), "2026-12-12T03:39:56Z");
}

TEST(TimeIso, InternetDateTimeRefusesFractions) {
  const auto z = parseIso("2026-07-06T09:15:00Z");
  EXPECT_EQ(parseInternetDateTime("2026-07-06T09:15:00Z"), z);
  EXPECT_EQ(parseInternetDateTime("2026-07-06T11:15:00+02:00"), z);
  for (const char* refused : {"2026-07-06T09:15:00.000Z", "2026-07-06T09:15:00.5+02:00",
                              "2026-07-06T09:15:00", "2026-07-06", "garbage", ""})
    EXPECT_EQ(parseInternetDateTime(refused), std::nullopt) << refused;
}

TEST(TimeDays, DayKeysAreRealCalendarDates) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The century rows pin the leap-year rule: 1900 is divisible by 100 but not by 400, so it has no
  // February 29, while 2000 has one.
  const std::vector<Case> cases = {
      {"2024-02-29", true}, {"2023-02-29", false}, {"1900-02-29", false},  {"2000-02-29", true},
      {"2026-04-30", true}, {"2026-04-31", false}, {"2026-00-10", false},  {"2026-01-00", false},
      {"2026-1-10", false}, {"2026/01/10", false}, {"2026-01-10 ", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isDayKey(c.text), c.valid) << c.text;
}

TEST(TimeDays, ArithmeticCrossesMonthsAndLeapYears) {
  struct Case {
    std::string from;
    int days;
    std::string to;
  };
  // The 366-day row spans all of leap year 2024. The row from 2026-03-07 crosses a daylight-saving
  // change in New York and must still count two plain days.
  const std::vector<Case> cases = {
      {"2026-01-31", 1, "2026-02-01"},   {"2024-02-28", 1, "2024-02-29"},
      {"2024-02-29", 1, "2024-03-01"},   {"2023-02-28", 1, "2023-03-01"},
      {"2026-12-31", 1, "2027-01-01"},   {"2026-03-01", -1, "2026-02-28"},
      {"2024-03-01", -1, "2024-02-29"},  {"2026-03-08", 0, "2026-03-08"},
      {"2024-01-01", 366, "2025-01-01"}, {"2026-03-07", 2, "2026-03-09"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addDays(c.from, c.days), c.to) << c.from << " + " << c.days;
    // Each row is also checked in reverse, so addDays and daysBetween must agree, including on the
    // negative counts.
    EXPECT_EQ(daysBetween(c.from, c.to), c.days) << c.from << " → " << c.to;
  }
  EXPECT_THROW(addDays("2026-02-30", 1), Error);
  // The bad key is the second argument here, showing that both ends are validated.
  EXPECT_THROW(daysBetween("2026-02-01", "tomorrow"), Error);
}

TEST(TimeDays, IsoWeekday) {
  EXPECT_EQ(isoWeekday("2026-01-05"), 1);  // Monday
  EXPECT_EQ(isoWeekday("2026-01-10"), 6);
  // Sunday is 7, not the 0 that C's tm_wday uses.
  EXPECT_EQ(isoWeekday("2026-01-11"), 7);
  EXPECT_EQ(isoWeekday("2024-02-29"), 4);
  EXPECT_THROW(isoWeekday("2026-13-01"), Error);
}

TEST(TimeLocal, DayKeysAndHoursHonourTz) {
  // 2026-03-08T06:30:00Z: 01:30 in New York (before the spring-forward), 07:30 in Berlin.
  const TimePoint t = at(2026y / 3 / 8, 6h, 30min);
  struct Case {
    const char* zone;
    std::string day;
    int hour, minute;
  };
  // Honolulu is 10 hours behind UTC, so 06:30 falls at 20:30 on the previous day. Kolkata is 5:30
  // ahead and lands on 12:00, which catches code that ignores the minutes of an offset.
  const std::vector<Case> cases = {
      {"America/New_York", "2026-03-08", 1, 30},
      {"Europe/Berlin", "2026-03-08", 7, 30},
      {"Pacific/Honolulu", "2026-03-07", 20, 30},
      {"Asia/Kolkata", "2026-03-08", 12, 0},
      {"UTC", "2026-03-08", 6, 30},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that the earlier TZ is back before the next row sets its own.
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(localDayKey(t), c.day) << c.zone;
    EXPECT_EQ(localHour(t), c.hour) << c.zone;
    EXPECT_EQ(localMinute(t), c.minute) << c.zone;
    // The UTC key must stay the same whatever TZ says.
    EXPECT_EQ(utcDayKey(t), "2026-03-08") << c.zone;
  }
}

TEST(TimeLocal, StartOfLocalDayAcrossDaylightSaving) {
  struct Case {
    const char* zone;
    std::string day;
    std::string startUtc;
    int hoursLong;  // until the next local midnight
  };
  // On March 8 New York's midnight is still at UTC-5, so 05:00Z, but the next one is at UTC-4, so
  // 04:00Z: 23 hours apart. On November 1 the order is reversed and the day lasts 25 hours.
  const std::vector<Case> cases = {
      {"America/New_York", "2026-03-08", "2026-03-08T05:00:00Z", 23},  // spring forward
      {"America/New_York", "2026-11-01", "2026-11-01T04:00:00Z", 25},  // fall back
      {"America/New_York", "2026-07-04", "2026-07-04T04:00:00Z", 24},
      {"Europe/Berlin", "2026-03-29", "2026-03-28T23:00:00Z", 23},
      {"Europe/Berlin", "2026-10-25", "2026-10-24T22:00:00Z", 25},
      {"Europe/Berlin", "2024-02-29", "2024-02-28T23:00:00Z", 24},
  };
  for (const auto& c : cases) {
    ScopedTimeZone zone(c.zone);
    const TimePoint start = startOfLocalDay(c.day);
    EXPECT_EQ(formatIso(start), c.startUtc) << c.zone << " " << c.day;
    EXPECT_EQ(localDayKey(start), c.day) << c.zone << " " << c.day;
    // One second earlier must already belong to the previous day, which proves that start is the
    // first second of its day.
    EXPECT_EQ(localDayKey(start - 1s), addDays(c.day, -1)) << c.zone << " " << c.day;
    // Subtracting two moments measures real elapsed time, so the hour lost or gained shows up
    // here.
    const auto length = startOfLocalDay(addDays(c.day, 1)) - start;
    EXPECT_EQ(duration_cast<hours>(length).count(), c.hoursLong) << c.zone << " " << c.day;
  }
  EXPECT_THROW(startOfLocalDay("2026-02-30"), Error);
}

TEST(TimeClock, UptimeMovesForwardAndClocksAreInjectable) {
  const double a = uptimeSeconds();
  const double b = uptimeSeconds();
  EXPECT_GT(a, 0);
  // Equality is allowed because two readings this close together may return the same value.
  EXPECT_GE(b, a);

  ManualClock clock(at(2026y / 1 / 1));
  // Reading through the base class shows that code holding only a Clock reference sees the changes
  // made to the manual clock.
  const Clock& seam = clock;
  clock.advance(90s);
  // 90 seconds past midnight reads as 00:01:30.
  EXPECT_EQ(formatIso(seam.now()), "2026-01-01T00:01:30Z");
  clock.set(at(2026y / 6 / 1));
  EXPECT_EQ(formatIso(seam.now()), "2026-06-01T00:00:00Z");

  const auto before = system_clock::now();
  EXPECT_GE(SystemClock::shared().now(), before);
  // Comparing addresses checks that both calls return one instance, not two equal ones.
  EXPECT_EQ(&SystemClock::shared(), &SystemClock::shared());
}

}  // namespace
}  // namespace lumo
