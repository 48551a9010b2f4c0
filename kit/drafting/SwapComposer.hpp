#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// What the "where you left off" card shows when resolution moves the operator into a space.
struct SwapPayload {
  std::string spaceID;
  std::string display;
  std::vector<StoredCommitment> openCommitments;  // both directions, dated first by due date
  std::vector<std::string> recentMemory;          // newest last, each beginning "- "
  std::string headline;                           // "Switched to <display> — here's where …"
  bool operator==(const SwapPayload&) const = default;
};

// Assembles the switch card's facts from a space's memory. Keeps no state; the store is
// any back-end (frame handling hands it the JSON file store).
struct SwapComposer {
  Workspace workspace;
  std::shared_ptr<MemoryStore> store;

  // Every commitment of the space, stably sorted so dated ones come first, due dates
  // ascending as text; the last `recentLimit` memory lines. Throws whatever the store throws.
  SwapPayload assemble(const std::string& spaceID, std::size_t recentLimit) const;
};

}  // namespace lumo
