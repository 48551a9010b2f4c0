#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {

// One line of a receipt.
struct LedgerEntry {
  enum class Kind { replied, surfaced, cleared, ready };

  Kind kind = Kind::replied;
  std::string space;
  std::string display;
  std::string detail;             // the kind's phrase, or the description for `cleared`
  std::optional<std::string> at;  // the source record's stamp; absent for `ready`

  bool operator==(const LedgerEntry&) const = default;
};

// What a receipt card shows: whole counts of the window and at most `cap` timed lines,
// then one line per prepared draft.
struct AccomplishmentPayload {
  std::string headline;
  int repliedCount = 0;
  int surfacedCount = 0;
  int clearedCount = 0;
  int readyCount = 0;
  std::vector<LedgerEntry> entries;

  int totalCount() const { return repliedCount + surfacedCount + clearedCount + readyCount; }
  bool isEmpty() const { return totalCount() == 0; }
  bool operator==(const AccomplishmentPayload&) const = default;
};

// Turns what the assistant did in a window into a receipt. Reads no file: the caller
// hands in the insert-log rows, usage events, resolutions and prepared drafts.
struct AccomplishmentLedger {
  static constexpr int cap = 8;

  // The window [since, until) compares ISO-8601 texts, never parsed. `displayName` is
  // called once for every record inside the window and once per prepared draft.
  static AccomplishmentPayload assemble(
      const std::vector<InsertLogRow>& insertLog, const std::vector<UsageEvent>& usageEvents,
      const std::vector<CommitmentResolution>& resolutions,
      const std::map<std::string, std::string>& readyDrafts,
      const std::function<std::string(const std::string&)>& displayName, const std::string& since,
      const std::string& until, const std::string& headline);

  static std::string renderPlain(const AccomplishmentPayload& payload);
};

}  // namespace lumo
