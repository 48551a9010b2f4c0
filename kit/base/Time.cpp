/*
 * Converts between clock moments, ISO-8601 stamps and "yyyy-MM-dd" day keys, and renders short
 * month-and-day labels. Text is read by fixed character positions: the day goes through parseDay,
 * and parseIso adds the time and zone, so a bad field ends as nullopt, while the day arithmetic
 * turns a bad key into an Error through requireDay. Day arithmetic runs on calendar day counts and
 * never touches a time zone. The local functions depend on the process-wide TZ setting and refresh
 * it with tzset before each conversion, so a changed TZ shows in the next call.
 */
#include "kit/base/Time.hpp"

#include <time.h>

#include <cstdio>
#include <ctime>

#include "kit/base/Error.hpp"

namespace lumo {
namespace {
using namespace std::chrono;

// Seconds since the epoch, rounded down (also for moments before 1970).
std::time_t wholeSeconds(TimePoint t) {
  // A plain cast would truncate toward zero: one millisecond before the epoch must give -1, not 0.
  return static_cast<std::time_t>(floor<seconds>(t.time_since_epoch()).count());
}

std::tm localParts(TimePoint t) {
  // glibc's localtime_r reads TZ only once; tzset picks up a changed TZ.
  ::tzset();
  const std::time_t s = wholeSeconds(t);
  std::tm parts{};
  ::localtime_r(&s, &parts);
  return parts;
}

std::string dayKeyOf(const std::tm& parts) {
  char buffer[32];
  // tm counts years from 1900 and months from 0, hence the two corrections.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday);
  return buffer;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` digits at `pos`; -1 when any is not a digit.
int digits(std::string_view s, std::size_t pos, std::size_t count) {
  // Too short a text counts as a failed read, so the loop never indexes past the end. Signs and
  // spaces fail as well, which strtol-style parsing would let through.
  if (pos + count > s.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!isDigit(s[i])) return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

std::optional<year_month_day> parseDay(std::string_view text) {
  // The exact length rejects trailing characters and also makes the fixed positions below valid to
  // index.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  if (y < 0 || m < 0 || d < 0) return std::nullopt;
  const year_month_day day{year{y}, month{static_cast<unsigned>(m)},
                           std::chrono::day{static_cast<unsigned>(d)}};
  // Digits alone are not enough: "2023-02-29" and month 00 get this far and are refused here.
  if (!day.ok()) return std::nullopt;
  return day;
}

year_month_day requireDay(std::string_view text) {
  auto day = parseDay(text);
  if (!day) throw Error("not a day key: \"" + std::string(text) + "\"");
  return *day;
}

std::string formatDay(year_month_day day) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return buffer;
}

}  // namespace

std::string formatIso(TimePoint t) {
  const std::time_t s = wholeSeconds(t);
  std::tm parts{};
  ::gmtime_r(&s, &parts);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return buffer;
}

std::optional<TimePoint> parseIso(std::string_view text) {
  // yyyy-MM-ddTHH:mm:ss(Z|±HH:mm), whole seconds only: rules that compare stamps rely on
  // a stamp with a fraction not reading at all.
  if (text.size() < 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  // The length check above guarantees 19 characters plus at least one for the zone, so these fixed
  // positions exist. parseDay checks the two dashes.
  const auto day = parseDay(text.substr(0, 10));
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // Second 60 is refused, so a leap-second stamp does not parse, and neither does hour 24.
  if (!day || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  const std::size_t pos = 19;
  const std::string_view zone = text.substr(pos);
  minutes offset{0};
  if (zone != "Z") {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
      return std::nullopt;
    }
    const int oh = digits(zone, 1, 2), om = digits(zone, 4, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
    offset = hours{oh} + minutes{om};
    // One sign covers both parts: "-05:30" becomes minus 330 minutes, not minus 5 hours plus 30
    // minutes.
    if (zone[0] == '-') offset = -offset;
  }
  // Still the written wall time; the offset is subtracted below, so 05:39:56+02:00 becomes
  // 03:39:56 UTC.
  const auto local = sys_days{*day} + hours{hour} + minutes{minute} + seconds{second};
  // The clock counts nanoseconds in 64 bits (years 1678-2262); a stamp outside that range
  // would overflow, so it does not parse.
  const auto limit = duration_cast<seconds>(system_clock::duration::max()) - days{2};
  // The range is compared in whole seconds, before the cast to the clock's finer unit, because
  // that cast is where the overflow would happen.
  const auto sinceEpoch = (local - offset).time_since_epoch();
  if (sinceEpoch > limit || sinceEpoch < -limit) return std::nullopt;
  return time_point_cast<system_clock::duration>(local - offset);
}

std::optional<TimePoint> parseInternetDateTime(std::string_view text) {
  // parseIso would refuse this too, since a zone part starting with '.' is neither "Z" nor a
  // signed offset.
  if (text.size() > 19 && text[19] == '.') return std::nullopt;
  return parseIso(text);
}

std::string localDayKey(TimePoint t) { return dayKeyOf(localParts(t)); }

// Flooring puts a moment before 1970 in the day that contains it, not the following one.
std::string utcDayKey(TimePoint t) { return formatDay(year_month_day{floor<days>(t)}); }

bool isDayKey(std::string_view text) { return parseDay(text).has_value(); }

std::string addDays(std::string_view dayKey, int count) {
  // Going through a day count lets month ends and leap years carry: "2024-02-28" plus 1 gives
  // "2024-02-29". A negative count goes back.
  return formatDay(year_month_day{sys_days{requireDay(dayKey)} + days{count}});
}

int daysBetween(std::string_view fromDay, std::string_view toDay) {
  const auto from = sys_days{requireDay(fromDay)}, to = sys_days{requireDay(toDay)};
  return static_cast<int>((to - from).count());
}

TimePoint startOfLocalDay(std::string_view dayKey) {
  const year_month_day day = requireDay(dayKey);
  ::tzset();
  std::tm parts{};
  parts.tm_year = static_cast<int>(day.year()) - 1900;
  parts.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
  parts.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
  // The hour, minute and second stay zero from the initializer, so mktime is asked for midnight.
  parts.tm_isdst = -1;  // let the zone decide; a midnight skipped by DST moves forward
  const std::time_t s = ::mktime(&parts);
  return system_clock::from_time_t(s);
}

int isoWeekday(std::string_view dayKey) {
  return static_cast<int>(weekday{sys_days{requireDay(dayKey)}}.iso_encoding());
}

int localHour(TimePoint t) { return localParts(t).tm_hour; }

int localMinute(TimePoint t) { return localParts(t).tm_min; }

double uptimeSeconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const SystemClock& SystemClock::shared() {
  // Built on the first call, once even with several threads, and the same object is returned from
  // then on.
  static const SystemClock clock;
  return clock;
}

namespace {

// Shared first step of the two label functions: stamp to local calendar fields, or nullopt when
// the stamp does not parse or the conversion fails.
std::optional<std::tm> isoLocalParts(const std::string& iso) {
  const auto at = parseIso(iso);
  if (!at) return std::nullopt;
  const std::time_t t = std::chrono::system_clock::to_time_t(*at);
  std::tm local{};
  ::tzset();  // glibc's localtime_r reads TZ only once
  if (!localtime_r(&t, &local)) return std::nullopt;
  return local;
}

std::string monthDay(const std::tm& local) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // tm_mon runs from 0 to 11 and so indexes the table directly. The day is not padded: "Jul 6".
  return std::string(kMonths[local.tm_mon]) + " " + std::to_string(local.tm_mday);
}

}  // namespace

std::optional<std::string> shortMonthDay(const std::string& iso) {
  const auto local = isoLocalParts(iso);
  if (!local) return std::nullopt;
  return monthDay(*local);
}

std::optional<std::string> monthDayTime(const std::string& iso) {
  const auto local = isoLocalParts(iso);
  if (!local) return std::nullopt;
  // Hours 0 and 12 both leave remainder 0 and are shown as 12; hour 15 becomes 3.
  const int hour12 = local->tm_hour % 12 == 0 ? 12 : local->tm_hour % 12;
  const std::string minute = (local->tm_min < 10 ? "0" : "") + std::to_string(local->tm_min);
  return monthDay(*local) + " \u00b7 " + std::to_string(hour12) + ":" + minute +
         (local->tm_hour < 12 ? " AM" : " PM");
}

}  // namespace lumo
