#pragma once
#include <memory>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The one way components obtain the workspace's memory store, so every reader and
// writer uses the back-end agent/store.json names.
struct MemoryStoreFactory {
  // The file store unless the choice is "sqlite" (a missing agent/brain.db is created
  // empty; nothing is copied into it). The files stand in only when brain.db could not
  // be created and still does not exist after the attempt (another process may have
  // created it meanwhile); one that exists but does not open is logged
  // and throws lumo::Error, so nothing is written where the database never reads.
  // Decides afresh on each call.
  static std::shared_ptr<MemoryStore> make(const Workspace& workspace);
  // For readers that count what cannot be read as empty: what make gives, or, where make
  // throws, a store that reads every scope as empty and refuses every write. Never throws.
  static std::shared_ptr<MemoryStore> makeForReading(const Workspace& workspace);
};

}  // namespace lumo
