#pragma once
#include <optional>
#include <string>
#include "kit/base/Time.hpp"
#include "kit/briefs/WeekReview.hpp"

namespace lumo {

// When the week review surfaces on its own: Friday 17:00 local time, at most once per ISO
// week, and only for a week with receipts. Zones are IANA ids, "" for the process's zone.
struct WeekReviewSchedule {
  static constexpr int fireWeekday = 6;  // 1 = Sunday: Friday
  static constexpr int fireHour = 17;

  // The first Friday 17:00:00 strictly after `after`. A slot a clock change skips moves to
  // the next existing moment; a repeated one takes its first occurrence.
  static TimePoint nextWeeklyFire(TimePoint after, const std::string& timeZone);
  // "%04d-W%02d" of the ISO week-numbering year and week in the zone: "2026-W28".
  static std::string weekKey(TimePoint date, const std::string& timeZone);
  // Whether this week's slot lies at or before `now`.
  static bool slotPassedThisWeek(TimePoint now, const std::string& timeZone);
  static bool shouldAutoSurface(const WeekReview& review,
                                const std::optional<std::string>& lastShownWeek,
                                const std::string& currentWeek);
};

}  // namespace lumo
