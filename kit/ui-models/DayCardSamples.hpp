#pragma once
// Sample data of the day-card previews: the rows of the full sample day card and what it
// seeds into the memory store, the while-you-slept ledger, the space-switch card, the
// draft under review and the waiting-on card's commitments. Pure values of `now`; days
// are local ("yyyy-MM-dd" in the current time zone), stamps ISO-8601 UTC.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/briefs/AccomplishmentLedger.hpp"
#include "kit/calls/CallRecord.hpp"
#include "kit/drafting/SwapComposer.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/obligations/BriefItem.hpp"
#include "kit/obligations/PromiseLoop.hpp"
#include "kit/ui-models/CardSection.hpp"

namespace lumo {

struct DayCardSamples {
  static constexpr const char* reason = "preview";

  // The full card: four rows to review and six rows of work.
  static std::vector<BriefItem> reviewRows(TimePoint now);
  static std::vector<BriefItem> workRows(TimePoint now);
  // What the full card adds to the memory store, one commitment per work row, in order.
  static std::vector<std::pair<std::string, StoredCommitment>> workSeed(TimePoint now);
  // The spaces a work row may be refiled to.
  static std::vector<RefileTarget> refileTargets();
  // "Good afternoon — 6 need you".
  static std::string fullTitle(std::size_t workRows);

  // Text at the edges: a one-word company name longer than a title's line, the card that
  // promise raises, and rows of a commitment three lines long and of Thai, Arabic, CJK and
  // emoji text.
  static constexpr const char* longCompany = "Rechtsschutzversicherungsgesellschaft";
  static std::string edgeTitle();
  static std::vector<BriefItem> edgeRows(TimePoint now);

  // What the spreadsheet catch's card says of a row counted twice.
  static std::string catchText();

  // The one work row of the recent-call and waiting cards.
  static BriefItem proposalRow();

  // Two calls of the last day for the recent-call card: a Spanish one with "quillmar"
  // (started 18 h ago) and an English one (3 h ago), newest last.
  static std::vector<CallRecord> recentCalls(TimePoint now);

  // The promise just caught in `promiseSpace` that the caught-promise card shows.
  static constexpr const char* promiseSpace = "vantry";
  static PromiseLoop::Raised promise(TimePoint now);

  static AccomplishmentPayload ledger(TimePoint now);
  static SwapPayload swap(TimePoint now);

  // The draft under review and the texts its specifics are checked against.
  static std::string draftBody();
  static std::vector<std::string> draftGrounding();

  // The waiting-on card's commitments by space, and the display names of the spaces.
  static std::map<std::string, std::vector<StoredCommitment>> waitingCommitments(TimePoint now);
  static std::string display(const std::string& space);

  // The precision card's commitments: a waiting item, a "they_owe" item of a space named
  // like the operator (a self-task) and a runbook item long overdue; the operator's name
  // and the one alias the partition is given.
  static std::map<std::string, std::vector<StoredCommitment>> precisionCommitments(TimePoint now);
  static constexpr const char* operatorName = "tovel";
  static std::string operatorAlias() { return display("brightwell"); }
};

}  // namespace lumo
