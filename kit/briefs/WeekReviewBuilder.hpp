#pragma once
#include <functional>
#include <string>
#include <vector>
#include "kit/briefs/WeekReview.hpp"
#include "kit/calls/CallRecord.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/perception/Observation.hpp"

namespace lumo {

// Turns a week of ledger rows into a WeekReview and a review into its card lines and
// text. Pure: the caller loads the rows and picks the window [since, until), compared as
// ISO-8601 text.
struct WeekReviewBuilder {
  // `displayName` is called once per space that earns a receipt, at its first.
  static WeekReview build(const std::vector<InsertLogRow>& insertLog,
                          const std::vector<UsageEvent>& usageEvents,
                          const std::vector<CommitmentResolution>& resolutions,
                          const std::vector<Observation>& promiseRecords,
                          const std::vector<CallRecord>& calls,
                          const std::function<std::string(const std::string&)>& displayName,
                          const std::string& since, const std::string& until);
  // At most six lines, in the fixed order of WeekReceiptLine::Kind.
  static std::vector<WeekReceiptLine> receiptLines(const WeekReview& review);
  static std::string renderPlain(const WeekReview& review);
};

// Reports each of the week review's guarantees once, in a fixed order; never throws.
void runWeekReviewSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
