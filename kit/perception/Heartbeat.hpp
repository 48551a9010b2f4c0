#pragma once
#include "kit/base/Time.hpp"

namespace lumo {

// When the daily morning work fires next.
struct Heartbeat {
  // The first hour:minute:00 in the process's local time zone (TZ) strictly after
  // `after`: today's when it is still ahead, else the next calendar day's (a calendar
  // day, so across a daylight-saving change it is not 24 hours later).
  static TimePoint nextMorning(TimePoint after, int hour, int minute);
};

}  // namespace lumo
