#pragma once
#include <memory>
#include <vector>

#include "kit/drafting/DraftClassProducer.hpp"

namespace lumo {

// The four producers, one per class, in the order follow-up, intro, status ping, nudge.
// Built once on first use (thread-safe) and never changed.
struct DraftClassRegistry {
  static const std::vector<std::shared_ptr<const DraftClassProducer>>& all();
  // The first producer serving the class; nullptr when none does.
  static const DraftClassProducer* producer(DraftClass draftClass);
};

}  // namespace lumo
