#pragma once
#include <string>
#include <vector>

#include "kit/drafting/DraftClass.hpp"
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// A composed class draft. `facts` is the target's grounding corpus, carried so that a
// caller can check the body's grounding before showing or typing it.
struct DraftClassProposal {
  DraftClass draftClass = DraftClass::followUp;
  std::string spaceID;
  std::vector<StoredCommitment> commitments;
  std::string body;
  bool degraded = true;
  std::vector<std::string> facts;

  bool operator==(const DraftClassProposal&) const = default;
};

}  // namespace lumo
