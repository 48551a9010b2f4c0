#pragma once
#include <string>
#include <vector>

#include "kit/drafting/DraftClass.hpp"
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// What one class draft is about, with its grounding corpus: every specific a draft of
// this target may state.
struct DraftClassTarget {
  // `facts` = the display name, every memory line, then each commitment's description
  // followed by its due date when it has one.
  DraftClassTarget(DraftClass draftClass, std::string spaceID, std::string display,
                   std::vector<std::string> recentMemory, std::vector<StoredCommitment> commitments,
                   bool isOverdue);

  DraftClass draftClass;
  std::string spaceID;
  std::string display;
  std::vector<std::string> recentMemory;  // each beginning "- ", oldest first
  std::vector<StoredCommitment> commitments;
  bool isOverdue;
  std::vector<std::string> facts;

  bool operator==(const DraftClassTarget&) const = default;
};

}  // namespace lumo
