#include "kit/extraction/Staging.hpp"

#include "kit/base/Log.hpp"
#include "kit/memory/CommitmentDedup.hpp"

namespace lumo {

namespace {

// The queue under the lock, indexed once: the check runs for every proposal over the same
// queue, which grows only by the proposals kept, so each entry is normalised once instead
// of once per proposal while the lock is held.
class QueueIndex {
 public:
  bool holds(const StoredCommitment& item, const std::vector<StoredCommitment>& queue) {
    if (&queue != queue_ || queue.size() < index_.size()) {
      index_ = CommitmentDedup::Index();
      queue_ = &queue;
    }
    for (std::size_t at = index_.size(); at < queue.size(); ++at) index_.add(queue[at]);
    return !index_.classify(item).isNew();
  }

 private:
  const std::vector<StoredCommitment>* queue_ = nullptr;
  CommitmentDedup::Index index_;
};

}  // namespace

std::vector<StoredCommitment> stageProposals(const PendingStore& pending, const std::string& space,
                                             std::vector<StoredCommitment> proposals) {
  if (proposals.empty()) return proposals;
  try {
    // Re-checked against the queue under its lock: another run may have staged the same
    // commitment since this one read the queue.
    QueueIndex index;
    return pending.stageNew(
        space, std::move(proposals),
        [&index](const StoredCommitment& item, const std::vector<StoredCommitment>& queue) {
          return index.holds(item, queue);
        });
  } catch (const std::exception& e) {
    log("distill", "could not stage " + std::to_string(proposals.size()) + " proposal(s) in " +
                       space + ": " + e.what());
    return {};
  }
}

}  // namespace lumo
