/*
 * Keeps one shared list of the producers and finds the one for a class by asking each which class
 * it serves.
 */
#include "kit/drafting/DraftClassRegistry.hpp"

namespace lumo {

const std::vector<std::shared_ptr<const DraftClassProducer>>& DraftClassRegistry::all() {
  static const std::vector<std::shared_ptr<const DraftClassProducer>> producers = {
      std::make_shared<FollowUpDraftClass>(), std::make_shared<IntroDraftClass>(),
      std::make_shared<StatusPingDraftClass>(), std::make_shared<NudgeDraftClass>()};
  return producers;
}

const DraftClassProducer* DraftClassRegistry::producer(DraftClass draftClass) {
  for (const auto& p : all()) {
    // The raw pointer does not pass ownership; it stays valid because the static list keeps the
    // producer alive.
    if (p->draftClass() == draftClass) return p.get();
  }
  return nullptr;
}

}  // namespace lumo
