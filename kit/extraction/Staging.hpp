#pragma once
#include <string>
#include <vector>
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// Appends proposals to a space's review queue and returns what was really written: the
// proposals, or none when the queue could not be written (logged), so a failed write is
// never counted or announced as staged.
std::vector<StoredCommitment> stageProposals(const PendingStore& pending, const std::string& space,
                                             std::vector<StoredCommitment> proposals);

}  // namespace lumo
