/*
 * Builds ICU zones and calendars from zone ids and converts between TimePoint and ICU's
 * millisecond UDate; gregorian() takes its zone from named(), fallbacks included.
 */
#include "kit/base/Zones.hpp"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <chrono>
#include <cmath>

namespace lumo::zones {

std::unique_ptr<icu::TimeZone> named(const std::string& id) {
  if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
  std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
  // ICU answers an unrecognised id with its unknown zone, not null. getGMT() is a shared object
  // ICU owns, so the caller gets a clone.
  if (!zone || *zone == icu::TimeZone::getUnknown())
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
  return zone;
}

std::unique_ptr<icu::Calendar> gregorian(const std::string& zoneId) {
  UErrorCode status = U_ZERO_ERROR;
  // The root locale by its empty id: Locale::getRoot() would also set up ICU's table of
  // common locales, which the process keeps.
  auto calendar =
      std::make_unique<icu::GregorianCalendar>(named(zoneId).release(), icu::Locale(""), status);
  if (U_FAILURE(status)) return nullptr;
  return calendar;
}

// Anything finer than a millisecond is cut toward zero: -1.5 ms becomes -1.
UDate toUDate(TimePoint t) {
  return static_cast<UDate>(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

// UDate is a double, so a fraction is rounded to the nearest millisecond first.
TimePoint fromUDate(UDate d) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(d)))));
}

}  // namespace lumo::zones
