#include "kit/drafting/SwapComposer.hpp"

#include <algorithm>

namespace lumo {

SwapPayload SwapComposer::assemble(const std::string& spaceID, std::size_t recentLimit) const {
  SwapPayload payload;
  payload.spaceID = spaceID;
  payload.display = workspace.spaceDisplay(spaceID);
  payload.openCommitments = store->commitments(spaceID);
  std::stable_sort(payload.openCommitments.begin(), payload.openCommitments.end(),
                   [](const StoredCommitment& a, const StoredCommitment& b) {
                     if (a.dueDate && b.dueDate) return *a.dueDate < *b.dueDate;
                     return a.dueDate.has_value() && !b.dueDate.has_value();
                   });
  payload.recentMemory = workspace.recentMemory(spaceID, recentLimit);
  payload.headline = "Switched to " + payload.display + " — here's where we left off";
  return payload;
}

}  // namespace lumo
