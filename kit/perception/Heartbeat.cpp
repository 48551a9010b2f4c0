#include "kit/perception/Heartbeat.hpp"

#include <ctime>

namespace lumo {

TimePoint Heartbeat::nextMorning(TimePoint after, int hour, int minute) {
  // Never `after` itself, even when the calendar fails: the caller arms a timer with the
  // result, and a time already reached would make the morning work fire again at once.
  const TimePoint dayLater = after + std::chrono::hours(24);
  const std::time_t reference = std::chrono::system_clock::to_time_t(after);
  std::tm local{};
  // glibc's localtime_r keeps the zone it first read while mktime re-reads it: without
  // this, a zone changed meanwhile splits the two and the "next" morning can be past.
  ::tzset();
  if (!localtime_r(&reference, &local)) return dayLater;

  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  local.tm_isdst = -1;  // let the zone decide, so 08:30 stays 08:30 across a change
  std::tm candidateFields = local;
  const std::time_t candidate = std::mktime(&candidateFields);
  if (candidate == static_cast<std::time_t>(-1)) return dayLater;
  const TimePoint candidateTime = std::chrono::system_clock::from_time_t(candidate);
  if (candidateTime > after) return candidateTime;

  std::tm next = local;
  next.tm_mday += 1;
  next.tm_isdst = -1;
  const std::time_t tomorrow = std::mktime(&next);
  if (tomorrow == static_cast<std::time_t>(-1)) return candidateTime + std::chrono::hours(24);
  return std::chrono::system_clock::from_time_t(tomorrow);
}

}  // namespace lumo
