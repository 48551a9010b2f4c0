/*
 * Builds a target by moving its arguments into the members and then deriving the flat list of
 * facts from them.
 */
#include "kit/drafting/DraftClassTarget.hpp"

namespace lumo {

DraftClassTarget::DraftClassTarget(DraftClass draftClass, std::string spaceID, std::string display,
                                   std::vector<std::string> recentMemory,
                                   std::vector<StoredCommitment> commitments, bool isOverdue)
    : draftClass(draftClass),
      spaceID(std::move(spaceID)),
      display(std::move(display)),
      recentMemory(std::move(recentMemory)),
      commitments(std::move(commitments)),
      isOverdue(isOverdue) {
  // The parameters have the members' names and have been moved from by now, so this-> is needed to
  // read the stored values.
  facts.push_back(this->display);
  facts.insert(facts.end(), this->recentMemory.begin(), this->recentMemory.end());
  for (const auto& c : this->commitments) {
    facts.push_back(c.description);
    // An undated commitment adds its description alone.
    if (c.dueDate) facts.push_back(*c.dueDate);
  }
}

}  // namespace lumo
