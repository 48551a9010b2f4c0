/*
 * Turns a stored call into one line of menu text: its space, when it began and how long it ran.
 * The start goes from text to a point in time, then to a calendar day in the chosen zone, which
 * decides between a day word and a date. Nothing is kept between calls.
 */
#include "kit/calls/CallHistoryModel.hpp"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include "kit/base/Zones.hpp"
#include "kit/calls/CallRecord.hpp"

namespace lumo {

namespace {

std::string format(const char* pattern, const icu::TimeZone& zone, UDate at) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat formatter(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) return {};
  formatter.setTimeZone(zone);
  icu::UnicodeString out;
  formatter.format(at, out);
  std::string text;
  return out.toUTF8String(text);
}

}  // namespace

std::string CallHistoryModel::whenLabel(const std::string& startedAt, TimePoint now,
                                        const std::string& timeZone) {
  const auto start = parseInternetDateTime(startedAt);
  if (!start) return startedAt;
  const auto zone = zones::named(timeZone);
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(*zone, icu::Locale(""), status);
  // Era and year go with the day of year because that number repeats every year. Each use moves
  // the one calendar, so its time must be set again before the step back to yesterday.
  const auto dayOf = [&](UDate at) {
    calendar.setTime(at, status);
    return std::tuple(calendar.get(UCAL_ERA, status), calendar.get(UCAL_YEAR, status),
                      calendar.get(UCAL_DAY_OF_YEAR, status));
  };
  const UDate startAt = zones::toUDate(*start);
  const auto startDay = dayOf(startAt);
  const auto today = dayOf(zones::toUDate(now));
  calendar.setTime(zones::toUDate(now), status);
  // Stepping back one calendar day, not 24 hours, stays right when a clock change makes a day 23
  // or 25 hours long.
  calendar.add(UCAL_DATE, -1, status);
  const auto yesterday = dayOf(calendar.getTime(status));
  // One status collects the failures of all the calendar steps; after a failure the dated form is
  // used.
  if (U_SUCCESS(status)) {
    if (startDay == today) return "today " + format("HH:mm", *zone, startAt);
    if (startDay == yesterday) return "yesterday " + format("HH:mm", *zone, startAt);
  }
  return format("MMM d HH:mm", *zone, startAt);
}

std::string CallHistoryModel::durationLabel(std::int64_t seconds) {
  if (seconds < 60) return "<1m";
  if (seconds < 3600) return std::to_string(seconds / 60) + "m";
  // Minutes are cut, not rounded: 4379 seconds leave 779 past the hour, so the text is "1h 12m".
  return std::to_string(seconds / 3600) + "h " + std::to_string(seconds % 3600 / 60) + "m";
}

std::string CallHistoryModel::menuLine(const CallRecord& record, TimePoint now,
                                       const std::string& timeZone) {
  return (record.resolved() ? record.artifact.spaceDisplay : std::string("Needs routing")) +
         " \u00b7 " + whenLabel(record.startedAt, now, timeZone) + " \u00b7 " +
         durationLabel(record.durationSeconds());
}

}  // namespace lumo
