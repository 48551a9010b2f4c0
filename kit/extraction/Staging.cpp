#include "kit/extraction/Staging.hpp"

#include "kit/base/Log.hpp"
#include "kit/extraction/CommitmentDedup.hpp"

namespace lumo {

std::vector<StoredCommitment> stageProposals(const PendingStore& pending, const std::string& space,
                                             std::vector<StoredCommitment> proposals) {
  if (proposals.empty()) return proposals;
  try {
    // Re-checked against the queue under its lock: another run may have staged the same
    // commitment since this one read the queue.
    return pending.stageNew(
        space, std::move(proposals),
        [](const StoredCommitment& item, const std::vector<StoredCommitment>& queue) {
          return !CommitmentDedup::classify(item, queue).isNew();
        });
  } catch (const std::exception& e) {
    log("distill", "could not stage " + std::to_string(proposals.size()) + " proposal(s) in " +
                       space + ": " + e.what());
    return {};
  }
}

}  // namespace lumo
