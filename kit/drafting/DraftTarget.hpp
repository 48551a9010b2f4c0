#pragma once
#include <string>
#include <vector>

#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// What a follow-up or a chase is about: one commitment of one space, with the space's
// recent memory lines (each beginning "- ", oldest first, at most six).
struct DraftTarget {
  std::string spaceID;
  std::string display;
  StoredCommitment commitment;
  std::vector<std::string> recentMemory;
  bool isOverdue = false;

  bool operator==(const DraftTarget&) const = default;
};

}  // namespace lumo
