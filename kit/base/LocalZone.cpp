#include "kit/base/LocalZone.hpp"

#include <cstdio>
#include <ctime>
#include <set>

namespace lumo::zones::local {

namespace {

constexpr std::int64_t kDay = 86'400;

// Seconds east of UTC at instant `t`.
std::int64_t offsetAt(std::int64_t t) {
  const std::time_t at = static_cast<std::time_t>(t);
  std::tm tm{};
  if (!localtime_r(&at, &tm)) return 0;
  return tm.tm_gmtoff;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

std::int64_t seconds(TimePoint t) {
  return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

TimePoint at(std::int64_t day, int hour) {
  tzset();  // TZ read afresh, as the ICU path does
  const std::int64_t wall = day * kDay + hour * 3600;
  // Every offset in force within a day and a bit either side: an instant with this wall
  // time can only lie that close.
  std::set<std::int64_t> offsets;
  for (int k = -5; k <= 5; ++k) offsets.insert(offsetAt(wall + k * 6 * 3600));
  std::optional<std::int64_t> first;
  for (const std::int64_t offset : offsets) {
    const std::int64_t t = wall - offset;
    if (offsetAt(t) == offset && (!first || t < *first)) first = t;
  }
  if (!first) {
    // Skipped: the gap ends at the clock change, the first instant whose wall time lies
    // past `wall`. Read with the offset after the change the instant is early, with the one
    // before it is late; the change lies between.
    std::int64_t lo = wall - *offsets.rbegin();
    std::int64_t hi = wall - *offsets.begin();
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (mid + offsetAt(mid) > wall) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    first = lo;
  }
  return TimePoint(std::chrono::seconds(*first));
}

std::optional<TimePoint> nextWeekly(TimePoint after, int weekday, int hour) {
  tzset();
  const std::time_t now = static_cast<std::time_t>(seconds(after));
  std::tm tm{};
  if (!localtime_r(&now, &tm)) return std::nullopt;
  const std::int64_t today = daysFromCivil(
      tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
  for (int offset = 0; offset <= 8; ++offset) {
    const std::int64_t day = today + offset;
    // 1970-01-01 was a Thursday (5 with Sunday as 1).
    const int dayOfWeek = static_cast<int>(((day + 4) % 7 + 7) % 7) + 1;
    if (dayOfWeek != weekday) continue;
    const TimePoint slot = at(day, hour);
    if (slot > after) return slot;
  }
  return std::nullopt;
}

std::string isoWeekKey(TimePoint t) {
  tzset();
  const std::time_t at = static_cast<std::time_t>(seconds(t));
  std::tm tm{};
  if (!localtime_r(&at, &tm)) return "0000-W00";
  // ISO weeks start on Monday; the week's Thursday names its year.
  const int isoDay = tm.tm_wday == 0 ? 7 : tm.tm_wday;
  const std::int64_t day = daysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                                         static_cast<unsigned>(tm.tm_mday));
  const std::int64_t thursday = day - isoDay + 4;
  const std::time_t noon = static_cast<std::time_t>(thursday * kDay + 12 * 3600);
  std::tm th{};
  gmtime_r(&noon, &th);
  const int week = th.tm_yday / 7 + 1;
  char key[32];
  std::snprintf(key, sizeof key, "%04d-W%02d", th.tm_year + 1900, week);
  return key;
}

}  // namespace lumo::zones::local
