#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/calls/CallRecord.hpp"

namespace lumo {

// The day card's lines about the calls of the last day: "Yesterday · Quillmar · 1h 37m —
// 4 you owe (2 due), 2 waiting". No recent call gives no line, never a placeholder.
struct MorningCallLine {
  static constexpr std::int64_t recencyWindow = 86'400;  // seconds
  static constexpr int maxLines = 2;

  struct Line {
    std::string startedAt;  // the call's identity, verbatim
    std::string text;
    bool operator==(const Line&) const = default;
  };

  struct Counts {
    std::int64_t youOwe = 0;
    std::int64_t due = 0;  // owed by the operator, with a non-empty due date
    std::int64_t waiting = 0;
    bool operator==(const Counts&) const = default;
  };

  // Calls started within the last day (both ends inside, none in the future), newest
  // first, at most `cap`. A start that is not an internet date-time is skipped.
  static std::vector<CallRecord> recent(const std::vector<CallRecord>& calls, TimePoint now,
                                        int cap);
  static Counts counts(const CallArtifact& artifact);
  // "Earlier today" on the calendar day of `now` in the zone (an IANA id, "" for the
  // process's zone), else "Yesterday"; "Recently" when the start does not parse.
  static std::string whenWord(const std::string& startedAt, TimePoint now,
                              const std::string& timeZone);
  static std::string countsPhrase(std::int64_t youOwe, std::int64_t due, std::int64_t waiting);
  static std::string text(const CallRecord& call, TimePoint now, const std::string& timeZone);
  static std::vector<Line> lines(const std::vector<CallRecord>& calls, TimePoint now,
                                 const std::string& timeZone, int cap);
};

// Reports each of the recent-call lines' guarantees once, in a fixed order; never throws.
void runMorningCallLineSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
