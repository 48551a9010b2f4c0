#pragma once
// The fixed week the week previews show: the week of Monday 2026-07-06 with at least one
// receipt of every kind the week review counts, over five sample spaces. Pure.
#include <map>
#include <string>
#include <vector>
#include "kit/briefs/WeekReview.hpp"
#include "kit/calls/CallRecord.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/perception/Observation.hpp"

namespace lumo {

struct WeekSample {
  static constexpr const char* since = "2026-07-06T00:00:00Z";
  static constexpr const char* until = "2026-07-13T00:00:00Z";

  std::map<std::string, std::string> displayNames;
  std::vector<InsertLogRow> insertLog;
  std::vector<UsageEvent> usageEvents;
  std::vector<CommitmentResolution> resolutions;
  std::vector<Observation> promiseRecords;
  std::vector<CallRecord> calls;

  static WeekSample make();
  // "2026-07-DDTHH:00:00Z".
  static std::string stamp(int day, int hour);
  // The display name of a sample space; any other id unchanged.
  std::string display(const std::string& space) const;

  WeekReview review() const;
  // The call rows, weekdays named in `timeZone` ("" for the process's zone).
  std::vector<WeekCallReceipt> callReceipts(const std::string& timeZone = "") const;
};

}  // namespace lumo
