#include "kit/briefs/WeekReviewSchedule.hpp"

#include <cstdio>
#include "kit/base/LocalZone.hpp"
#include "kit/base/Zones.hpp"

namespace lumo {

TimePoint WeekReviewSchedule::nextWeeklyFire(TimePoint after, const std::string& timeZone) {
  const auto fallback = after + std::chrono::seconds(604'800);
  // The process's own zone goes through the C library: the slot is armed at launch, and the
  // same answer through ICU would load its zone and calendar data into a resting process.
  if (timeZone.empty())
    return zones::local::nextWeekly(after, fireWeekday, fireHour).value_or(fallback);
  auto calendar = zones::gregorian(timeZone);
  if (!calendar) return fallback;
  // ICU's default for a skipped wall time is the moment before the gap; the slot wants
  // the first one after it.
  calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(zones::toUDate(after), status);
  const int year = calendar->get(UCAL_YEAR, status);
  const int month = calendar->get(UCAL_MONTH, status);
  const int day = calendar->get(UCAL_DATE, status);
  if (U_FAILURE(status)) return fallback;
  for (int offset = 0; offset <= 8; ++offset) {
    calendar->clear();
    calendar->set(year, month, day + offset, fireHour, 0, 0);  // lenient: days roll over
    if (calendar->get(UCAL_DAY_OF_WEEK, status) != fireWeekday) continue;
    const UDate slot = calendar->getTime(status);
    if (U_FAILURE(status)) return fallback;
    if (zones::fromUDate(slot) > after) return zones::fromUDate(slot);
  }
  return fallback;
}

std::string WeekReviewSchedule::weekKey(TimePoint date, const std::string& timeZone) {
  if (timeZone.empty()) return zones::local::isoWeekKey(date);
  int year = 0, week = 0;
  if (auto calendar = zones::gregorian(timeZone)) {
    calendar->setFirstDayOfWeek(UCAL_MONDAY);
    calendar->setMinimalDaysInFirstWeek(4);
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(zones::toUDate(date), status);
    const int y = calendar->get(UCAL_YEAR_WOY, status);
    const int w = calendar->get(UCAL_WEEK_OF_YEAR, status);
    if (U_SUCCESS(status)) year = y, week = w;
  }
  char key[32];
  std::snprintf(key, sizeof key, "%04d-W%02d", year, week);
  return key;
}

bool WeekReviewSchedule::slotPassedThisWeek(TimePoint now, const std::string& timeZone) {
  return weekKey(nextWeeklyFire(now, timeZone), timeZone) != weekKey(now, timeZone);
}

bool WeekReviewSchedule::shouldAutoSurface(const WeekReview& review,
                                           const std::optional<std::string>& lastShownWeek,
                                           const std::string& currentWeek) {
  if (review.totalReceipts == 0) return false;
  return !lastShownWeek || *lastShownWeek != currentWeek;
}

}  // namespace lumo
