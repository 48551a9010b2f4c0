#pragma once
#include <optional>
#include <string>

#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// A finished draft: the text to type and what it is about. `degraded` is true when the
// body is the deterministic local text, false only for a model reply.
struct DraftProposal {
  std::string spaceID;
  StoredCommitment commitment;
  std::string body;
  FactSource source = FactSource::user;
  std::optional<std::string> observedAt;
  bool degraded = true;

  bool operator==(const DraftProposal&) const = default;
};

}  // namespace lumo
