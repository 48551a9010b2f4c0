#pragma once
#include <functional>
#include <string>
#include <vector>
#include "kit/briefs/WeekReview.hpp"
#include "kit/calls/CallRecord.hpp"

namespace lumo {

// The week card's call rows: "Thu · Quillmar Contabilidad · 97m — caught 6 commitments".
struct WeekCallReceipts {
  // The calls started in [since, until) (compared as text), newest first; weekdays are
  // named in `timeZone` (an IANA id, "" for the process's zone).
  static std::vector<WeekCallReceipt> rows(
      const std::vector<CallRecord>& calls, const std::string& since, const std::string& until,
      const std::function<std::string(const std::string&)>& displayName,
      const std::string& timeZone);
};

}  // namespace lumo
