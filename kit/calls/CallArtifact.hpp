#pragma once
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// The post-call note of one call: the space it was filed to and the commitments it
// produced, split by who owes whom.
struct CallArtifact {
  std::optional<std::string> spaceID;  // absent while the call is unresolved
  std::string spaceDisplay;
  std::vector<StoredCommitment> commitmentsMine;    // direction "i_owe"
  std::vector<StoredCommitment> commitmentsTheirs;  // direction "they_owe"

  bool operator==(const CallArtifact&) const = default;
};

}  // namespace lumo
