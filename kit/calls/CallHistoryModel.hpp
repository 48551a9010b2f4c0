#pragma once
#include <cstdint>
#include <string>
#include "kit/base/Time.hpp"

namespace lumo {

struct CallRecord;

// Short texts that present a stored call.
struct CallHistoryModel {
  // "today 12:56", "yesterday 18:03", "Jul 2 10:15" in the zone (an IANA id, "" for the
  // process's zone); the raw text when the start does not parse.
  static std::string whenLabel(const std::string& startedAt, TimePoint now,
                               const std::string& timeZone);
  // "<1m" under a minute (negative included), "4m", "1h 12m".
  static std::string durationLabel(std::int64_t seconds);
  // "Quillmar · today 12:56 · 4m"; an unrouted call reads "Needs routing".
  static std::string menuLine(const CallRecord& record, TimePoint now, const std::string& timeZone);
};

}  // namespace lumo
