/*
 * Builds short lines about recent calls for the morning view. Calls are first filtered by age,
 * sorted newest first and capped; each survivor then becomes one text made of a day word, the
 * space's name, the duration and, if anything is outstanding, a phrase with counts. Nothing is
 * stored between calls, and the current time and time zone come from the caller.
 */
#include "kit/briefs/MorningCallLine.hpp"

#include <algorithm>
#include <optional>
#include "kit/base/Text.hpp"
#include "kit/base/Zones.hpp"
#include "kit/calls/CallHistoryModel.hpp"

namespace lumo {
namespace {

struct CalendarDay {
  // The era is compared too, because year numbers repeat from one era to another.
  int era, year, month, day;
  bool operator==(const CalendarDay&) const = default;
};

std::optional<CalendarDay> dayOf(icu::Calendar& calendar, TimePoint t) {
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(zones::toUDate(t), status);
  CalendarDay day{calendar.get(UCAL_ERA, status), calendar.get(UCAL_YEAR, status),
                  calendar.get(UCAL_MONTH, status), calendar.get(UCAL_DATE, status)};
  // One check at the end is enough: ICU calls do nothing once the status holds a failure, so an
  // early error is still here.
  if (U_FAILURE(status)) return std::nullopt;
  return day;
}

}  // namespace

std::vector<CallRecord> MorningCallLine::recent(const std::vector<CallRecord>& calls, TimePoint now,
                                                int cap) {
  std::vector<std::pair<TimePoint, const CallRecord*>> kept;
  for (const auto& call : calls) {
    const auto start = parseInternetDateTime(call.startedAt);
    // Unreadable times and starts in the future are dropped along with old ones; a call exactly as
    // old as the window is kept.
    if (!start || *start > now || now - *start > std::chrono::seconds(recencyWindow)) continue;
    kept.emplace_back(*start, &call);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<CallRecord> out;
  // A negative cap is raised to 0 before the cast, which would otherwise turn it into a huge count
  // and return every kept call.
  const auto n = std::min(kept.size(), static_cast<std::size_t>(std::max(cap, 0)));
  for (std::size_t i = 0; i < n; ++i) out.push_back(*kept[i].second);
  return out;
}

MorningCallLine::Counts MorningCallLine::counts(const CallArtifact& artifact) {
  Counts c;
  c.youOwe = static_cast<std::int64_t>(artifact.commitmentsMine.size());
  // The due number is a part of youOwe, not an addition to it, and an empty date string counts as
  // no date.
  c.due = std::count_if(artifact.commitmentsMine.begin(), artifact.commitmentsMine.end(),
                        [](const StoredCommitment& s) { return s.dueDate && !s.dueDate->empty(); });
  c.waiting = static_cast<std::int64_t>(artifact.commitmentsTheirs.size());
  return c;
}

std::string MorningCallLine::whenWord(const std::string& startedAt, TimePoint now,
                                      const std::string& timeZone) {
  const auto start = parseInternetDateTime(startedAt);
  if (!start) return "Recently";
  auto calendar = zones::gregorian(timeZone);
  if (!calendar) return "Recently";
  const auto startDay = dayOf(*calendar, *start);
  const auto today = dayOf(*calendar, now);
  return startDay && today && *startDay == *today ? "Earlier today" : "Yesterday";
}

// Counts of 2, 1 and 3 give "2 you owe (1 due), 3 waiting". The due part appears only beside a
// "you owe" count, and an empty result tells text to leave out the dash.
std::string MorningCallLine::countsPhrase(std::int64_t youOwe, std::int64_t due,
                                          std::int64_t waiting) {
  std::string out;
  if (youOwe >= 1) {
    out = std::to_string(youOwe) + " you owe";
    if (due >= 1) out += " (" + std::to_string(due) + " due)";
  }
  if (waiting >= 1) {
    if (!out.empty()) out += ", ";
    out += std::to_string(waiting) + " waiting";
  }
  return out;
}

std::string MorningCallLine::text(const CallRecord& call, TimePoint now,
                                  const std::string& timeZone) {
  std::string out = whenWord(call.startedAt, now, timeZone) + " \u00B7 " +
                    text::isolatedIfRightToLeft(call.artifact.spaceDisplay) + " \u00B7 " +
                    CallHistoryModel::durationLabel(call.durationSeconds());
  const auto c = counts(call.artifact);
  if (const auto phrase = countsPhrase(c.youOwe, c.due, c.waiting); !phrase.empty())
    out += " \u2014 " + phrase;
  return out;
}

std::vector<MorningCallLine::Line> MorningCallLine::lines(const std::vector<CallRecord>& calls,
                                                          TimePoint now,
                                                          const std::string& timeZone, int cap) {
  std::vector<Line> out;
  for (const auto& call : recent(calls, now, cap))
    out.push_back({call.startedAt, text(call, now, timeZone)});
  return out;
}

}  // namespace lumo
