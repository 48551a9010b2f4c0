#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/StyledText.hpp"
#include "kit/base/Time.hpp"
#include "kit/briefs/WeekReview.hpp"
#include "kit/calls/CallHistoryReader.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/perception/DayJournal.hpp"

namespace lumo {

class Defaults;

// The week card and the full-week window as values: the week's receipts gathered from
// the ledgers, the texts both views show, and when the weekly card pushes itself.
struct WeekCard {
  static constexpr std::chrono::seconds span{604'800};
  static constexpr std::size_t shownCalls = 3;
  static constexpr const char* lastShownKey = "lumo.week.lastShown";
  static constexpr const char* emptyLine =
      "No receipts yet this week \u2014 Lumo has nothing to show.";
  static constexpr const char* footer = "every number comes from your on-device ledgers";
  static constexpr const char* openFullTitle = "Open the full week";
  static constexpr const char* openFullLabel = "Open the full week \u2014 per-space detail";
  static constexpr const char* windowTitle = "Lumo's week";
  static constexpr const char* bySpaceHeading = "BY SPACE";
  static constexpr const char* windowNote =
      "Every number above comes from your on-device ledgers, in your Lumo workspace.";
  static constexpr const char* reopenSuffix = " \u2014 reopen this call";

  struct Week {
    WeekReview review;
    std::vector<WeekCallReceipt> calls;  // newest first
    bool operator==(const Week&) const = default;
  };
  // What a week is made from: every record of the ledgers, the promise journal's days from
  // `since`'s day on, and the stored calls.
  struct Inputs {
    std::vector<InsertLogRow> inserts;
    std::vector<UsageEvent> usage;
    std::vector<CommitmentResolution> verdicts;
    std::vector<Observation> promises;
    std::vector<CallRecord> calls;
  };
  // The week before `now`, [now − 7 days, now): the insert log, the usage and resolution
  // ledgers, the promise journal's days since the start and the stored calls. Whatever
  // cannot be read counts nothing. `timeZone` names the call rows' weekdays.
  static Week gather(const Workspace& workspace, const DayJournal& promiseJournal,
                     const CallHistoryReader& calls, TimePoint now, const std::string& timeZone);
  // gather's two halves: the read, and the week of [since, until) made from it.
  static Inputs read(const Workspace& workspace, const DayJournal& promiseJournal,
                     const CallHistoryReader& calls, const std::string& since);
  static Week build(const Inputs& inputs,
                    const std::function<std::string(const std::string&)>& display,
                    const std::string& since, const std::string& until,
                    const std::string& timeZone);

  // "Mar 6 – Mar 13" (UTC days); a bound that is not a day shows its first 10 characters.
  static std::string rangeLabel(const std::string& since, const std::string& until);
  // A space's heading in the full week: its name, isolated when right to left so it heads
  // its lines where an English one does.
  static std::string spaceName(const WeekReview::SpaceRollup& rollup);
  // "2 drafts typed · 1 call (4 commitments) · 0 promises caught, 2 kept"; "" for nothing.
  static std::string spaceDetail(const WeekReview::SpaceRollup& rollup);
  // The receipt lines shown beside the call rows: the calls line only when no row shows them.
  static std::vector<WeekReceiptLine> shownLines(const WeekReview& review, bool hasCallRows);
  // "  +2 more calls this week" past the first three rows; none up to three.
  static std::optional<std::string> overflowLine(std::size_t callRows);
  // The card's spoken name: the headline, then every shown line.
  static std::string accessibilityLabel(const WeekReview& review,
                                        const std::vector<WeekCallReceipt>& calls);
  // "Mar 6 – Mar 13 · 5 receipts across 2 spaces".
  static std::string windowSubtitle(const WeekReview& review);

  // "● <text>": the bullet 3 pt smaller, wrapped lines under the text.
  static StyledText callRowText(const WeekCallReceipt& row, double bodySize, double indent);
  // Glyph, text and, under it, the spaces it came from in grey.
  static StyledText receiptLineText(const WeekReceiptLine& line, double bodySize,
                                    double attributionSize, double indent);

  // When the weekly push shows the card: the week key to stamp, or none (blinded, nothing
  // to show, or already shown this week).
  static std::optional<std::string> weeklyPushKey(const WeekReview& review,
                                                  const Defaults& defaults, bool blinded,
                                                  TimePoint now, const std::string& timeZone);
  // How long until the next Friday 17:00 slot; never under a second.
  static std::chrono::milliseconds untilNextSlot(TimePoint now, const std::string& timeZone);
  // Whether this week's slot has already passed (launch or wake after it): a catch-up push.
  static bool catchUpDue(TimePoint now, const std::string& timeZone);
};

}  // namespace lumo
