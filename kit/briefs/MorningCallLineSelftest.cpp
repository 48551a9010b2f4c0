/*
 * Feeds fixed calls through the recent-call lines and reports each expectation to the callback as
 * a description and a pass flag. The call records are built relative to a fixed instant and the
 * zone is passed as UTC, so neither the machine's clock nor its own zone changes a result. The
 * checks climb from counts and their phrase, through the day word and a single line's text, to the
 * filter, order and cap over a list. They share no mutable state, so a failed one does not disturb
 * those after it.
 */
#include <cmath>
#include "kit/briefs/MorningCallLine.hpp"

namespace lumo {
namespace {

// Nine hours into the 16th: a call 3 hours earlier falls on the same UTC day, one 17.9 hours
// earlier on the 15th.
const TimePoint kNow = *parseIso("2026-07-16T09:00:00Z");

std::vector<StoredCommitment> owed(int n, const std::optional<std::string>& due = std::nullopt) {
  return std::vector<StoredCommitment>(static_cast<std::size_t>(n),
                                       StoredCommitment{.description = "x", .dueDate = due});
}

// A call `hoursAgo` before now lasting `minutes`, in the space shown as `display`.
CallRecord call(double hoursAgo, int minutes, std::string display,
                std::vector<StoredCommitment> mine = {}, std::vector<StoredCommitment> theirs = {},
                TimePoint now = kNow) {
  // Rounded to whole seconds, so fractions of an hour can probe the edge of the window: 24 gives
  // 86,400 s, while 24.001 gives 86,403.6 and so 86,404 s. A negative `hoursAgo` puts the start
  // after `now`.
  const auto start = now - std::chrono::seconds(std::llround(hoursAgo * 3600));
  return {
      formatIso(start), formatIso(start + std::chrono::minutes(minutes)),
      CallArtifact{std::string("space"), std::move(display), std::move(mine), std::move(theirs)}};
}

std::vector<StoredCommitment> concat(std::vector<StoredCommitment> a,
                                     const std::vector<StoredCommitment>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// The unit test that runs this counts the calls of `check` and expects 21, so adding or removing a
// check means changing that number too.
void runMorningCallLineSelftest(const std::function<void(const std::string&, bool)>& check) {
  using M = MorningCallLine;
  const std::string utc = "UTC";
  // Four owed items of which two carry a date, so that the owed and due counts differ.
  const auto fourOwed = concat(owed(2, "2026-07-20"), owed(2));

  check("calls.counts: four owed (two dated) and two waiting \u21D2 4, 2, 2",
        M::counts(CallArtifact{std::nullopt, "", fourOwed, owed(2)}) == M::Counts{4, 2, 2});
  check("calls.counts: an empty due date is no due",
        M::counts(CallArtifact{std::nullopt, "", owed(1, ""), {}}) == M::Counts{1, 0, 0});
  check("calls.phrase: 4, 2, 2 \u21D2 \"4 you owe (2 due), 2 waiting\"",
        M::countsPhrase(4, 2, 2) == "4 you owe (2 due), 2 waiting");
  check("calls.phrase: 4, 0, 2 \u21D2 \"4 you owe, 2 waiting\"",
        M::countsPhrase(4, 0, 2) == "4 you owe, 2 waiting");
  check("calls.phrase: 1, 1, 1 \u21D2 \"1 you owe (1 due), 1 waiting\"",
        M::countsPhrase(1, 1, 1) == "1 you owe (1 due), 1 waiting");
  check("calls.phrase: 0, 0, 3 \u21D2 \"3 waiting\"", M::countsPhrase(0, 0, 3) == "3 waiting");
  check("calls.phrase: 2, 1, 0 \u21D2 \"2 you owe (1 due)\"",
        M::countsPhrase(2, 1, 0) == "2 you owe (1 due)");
  check("calls.phrase: nothing owed either way \u21D2 empty", M::countsPhrase(0, 0, 0).empty());

  check("calls.when: three hours before 09:00 \u21D2 \"Earlier today\"",
        M::whenWord(call(3, 10, "A").startedAt, kNow, utc) == "Earlier today");
  // 17.9 hours are 64,440 s, which puts the start at 15:06 on the 15th: inside the last 24 hours
  // and still another calendar day.
  check("calls.when: 17.9 hours before \u21D2 \"Yesterday\"",
        M::whenWord(call(17.9, 10, "A").startedAt, kNow, utc) == "Yesterday");
  // Only an hour and a half separates the two instants, but midnight lies between them.
  const TimePoint justAfterMidnight = *parseIso("2026-07-16T00:30:00Z");
  check("calls.when: by calendar day, not hours (23:00 before a 00:30 now \u21D2 \"Yesterday\")",
        M::whenWord("2026-07-15T23:00:00Z", justAfterMidnight, utc) == "Yesterday");

  check("calls.text: a 97-minute call with owed and waiting",
        M::text(call(17.9, 97, "Quillmar", fourOwed, owed(2)), kNow, utc) ==
            "Yesterday \u00B7 Quillmar \u00B7 1h 37m \u2014 4 you owe (2 due), 2 waiting");
  check("calls.text: a 12-minute call reads \"12m\"",
        M::text(call(3, 12, "Quillmar", owed(1)), kNow, utc) ==
            "Earlier today \u00B7 Quillmar \u00B7 12m \u2014 1 you owe");
  check("calls.text: nothing owed ends after the length",
        M::text(call(3, 4, "Unsorted"), kNow, utc) == "Earlier today \u00B7 Unsorted \u00B7 4m");

  // The age equals `recencyWindow` exactly, so this pins the limit as inclusive; the next check is
  // four seconds beyond it.
  check("calls.recent: a start exactly 24 hours ago is recent",
        M::recent({call(24, 5, "A")}, kNow, 2).size() == 1);
  check("calls.recent: 24.001 hours ago is not",
        M::recent({call(24.001, 5, "A")}, kNow, 2).empty());
  check("calls.recent: a start after now is not", M::recent({call(-2, 5, "A")}, kNow, 2).empty());
  check("calls.lines: no recent call gives no line, not a placeholder",
        M::lines({call(30, 5, "A")}, kNow, utc, M::maxLines).empty());

  // Deliberately not in time order: a cap applied before sorting would keep "Twenty" and "One"
  // instead of "One" and "Five".
  const std::vector<CallRecord> three = {call(20, 5, "Twenty"), call(1, 5, "One"),
                                         call(5, 5, "Five")};
  const auto kept = M::lines(three, kNow, utc, 2);
  check("calls.lines: the cap keeps the newest two, newest first",
        kept.size() == 2 && kept[0].text.find("One") != std::string::npos &&
            kept[1].text.find("Five") != std::string::npos);
  // Index 1 is "One" and index 2 is "Five", so each line must keep the identity of its own record
  // through the reordering.
  check("calls.lines: each line carries its record's startedAt",
        kept.size() == 2 && kept[0].startedAt == three[1].startedAt &&
            kept[1].startedAt == three[2].startedAt);
  // The cap of 2 has room for both calls, so a single surviving line means the unreadable one was
  // skipped, not cut off.
  auto broken = call(2, 5, "Broken");
  broken.startedAt = broken.endedAt = "not-a-timestamp";
  const auto survived = M::lines({broken, call(2, 5, "Fine")}, kNow, utc, 2);
  check("calls.lines: an unreadable start is skipped and the others still give lines",
        survived.size() == 1 && survived[0].text.find("Fine") != std::string::npos);
}

}  // namespace lumo
