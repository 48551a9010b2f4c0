#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

using TimePoint = std::chrono::system_clock::time_point;

// ISO-8601 UTC with whole seconds and "Z": "2026-12-12T03:39:56Z".
std::string formatIso(TimePoint t);
// Strict parse of the form above; a "±HH:MM" offset such as "+00:00" is accepted and
// converted, since other writers produce it. Fractional seconds and anything else: nullopt.
std::optional<TimePoint> parseIso(std::string_view text);
// The internet date-time alone: whole seconds and "Z" or "±HH:MM"; a fraction of a second
// or anything else does not parse.
std::optional<TimePoint> parseInternetDateTime(std::string_view text);

// Day keys "yyyy-MM-dd". Local days honour TZ; UTC days are for rules that say UTC.
std::string localDayKey(TimePoint t);
std::string utcDayKey(TimePoint t);
bool isDayKey(std::string_view text);  // well-formed and a real calendar date
// Calendar arithmetic on day keys (no time zone involved). Throws Error on a bad key.
std::string addDays(std::string_view dayKey, int days);
int daysBetween(std::string_view fromDay, std::string_view toDay);  // to - from
// Local midnight at the start of a day key; throws Error on a bad key.
TimePoint startOfLocalDay(std::string_view dayKey);
// ISO weekday of a day key: 1 = Monday … 7 = Sunday.
int isoWeekday(std::string_view dayKey);
// Local hour (0-23) and minute of a moment.
int localHour(TimePoint t);
int localMinute(TimePoint t);
// "MMM d" in en_US and the current time zone, for an ISO-8601 time in its default form.
std::optional<std::string> shortMonthDay(const std::string& iso);
// "MMM d · h:mm a" likewise ("Jul 16 · 3:05 PM").
std::optional<std::string> monthDayTime(const std::string& iso);

// Seconds since boot, counting suspend (CLOCK_BOOTTIME): the scheduler's clock.
double uptimeSeconds();

// The wall clock behind a seam so tests can fix "now".
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
  static const SystemClock& shared();
};

// A clock that reads a set time; tests advance it by hand.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start) : now_(start) {}
  TimePoint now() const override { return now_; }
  void set(TimePoint t) { now_ = t; }
  void advance(std::chrono::seconds by) { now_ += by; }

 private:
  TimePoint now_;
};

}  // namespace lumo
