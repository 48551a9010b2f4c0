#pragma once
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// What the operator settled, as every surface that lists owed work reads it (the day card,
// the switch card and its whisper, the strip, the briefs): done and dismissed rows are gone,
// a row snoozed until a later day is gone until then, and a row marked "not today" is gone
// for today. A surface reads it at the moment it shows, so a row marked a minute ago never
// shows again; an unreadable ledger settles nothing.
class Settlements {
 public:
  Settlements(std::vector<CommitmentResolution> verdicts, std::set<std::string> snoozedToday,
              std::string today);
  // Both ledgers of the workspace, read now. Never throws.
  static Settlements readNow(const Workspace& workspace, const std::string& today);

  // The one rule, for callers that hold the ledgers already read.
  static bool hides(const ResolutionIndex& latest, const std::set<std::string>& snoozedToday,
                    std::string_view key, std::string_view today);

  bool isSettled(std::string_view space, std::string_view description) const;
  // `commitments` of `space` without the settled ones, in their order.
  std::vector<StoredCommitment> open(std::string_view space,
                                     std::vector<StoredCommitment> commitments) const;

 private:
  struct State;
  std::shared_ptr<const State> state_;  // shared: the index holds views into the verdicts
};

}  // namespace lumo
