#pragma once
#include <optional>
#include <string>
#include "kit/base/Time.hpp"

// The process's own zone (TZ, read afresh at each call) through the C library: the same
// answers as the ICU calendar in kit/base/Zones.hpp gives for the zone "", without loading
// ICU's zone and calendar data, for what runs while the assistant rests.
namespace lumo::zones::local {

// The instant the local wall time `day` (days since 1970-01-01 as a calendar date)
// `hour`:00:00 names. A repeated wall time takes its first occurrence; one a clock change
// skips moves to the first moment after the gap.
TimePoint at(std::int64_t day, int hour);

// The first `weekday` (1 = Sunday … 7 = Saturday) at `hour`:00:00 local time strictly after
// `after`; nullopt when none lies within the next eight days.
std::optional<TimePoint> nextWeekly(TimePoint after, int weekday, int hour);

// "%04d-W%02d" of the ISO week-numbering year and week of `t` in the local zone.
std::string isoWeekKey(TimePoint t);

}  // namespace lumo::zones::local
