#include "kit/extraction/Staging.hpp"

#include "kit/base/Log.hpp"

namespace lumo {

std::vector<StoredCommitment> stageProposals(const PendingStore& pending, const std::string& space,
                                             std::vector<StoredCommitment> proposals) {
  if (proposals.empty()) return proposals;
  try {
    pending.stage(space, proposals);
    return proposals;
  } catch (const std::exception& e) {
    log("distill", "could not stage " + std::to_string(proposals.size()) + " proposal(s) in " + space + ": " +
                       e.what());
    return {};
  }
}

}  // namespace lumo
