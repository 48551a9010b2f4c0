#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "kit/briefs/RecapArtifact.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// One space's status over a period of days: delivered (marked done in the period), still
// owed, and waiting on others, framed as a client status, a standup or a study review.
struct WeeklyStatusRecap {
  // Reads the space's commitments (none when the store throws), the whole resolution
  // ledger and today's "not today" marks (none when missing or undecodable). Never throws.
  static RecapArtifact build(const std::string& space, RecapSegment segment,
                             const RecapPeriod& period, const std::string& today,
                             const Workspace& workspace, MemoryStore& store,
                             const ResolutionLedger& ledger, std::int64_t touches);
  // Pure. Takes the space's own commitments, any resolutions and the keys marked "not
  // today" for `today`: only keys beginning "<space>|" count. Owed and waiting items leave
  // out what is settled, as every surface does (Settlements); `today` only decides whether
  // a snooze still holds.
  static RecapArtifact assemble(const std::string& space, const std::string& display,
                                RecapSegment segment, const RecapPeriod& period,
                                const std::string& today,
                                const std::vector<StoredCommitment>& commitments,
                                const std::vector<CommitmentResolution>& resolutions,
                                std::int64_t touches,
                                const std::set<std::string>& snoozedToday = {});
  static std::string render(const RecapArtifact& artifact);
};

// Reports each of the recap's and the recap hand's guarantees once; never throws.
void runWeeklyStatusRecapSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
