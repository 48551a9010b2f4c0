#pragma once
#include <memory>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The one way components obtain the workspace's memory store, so every reader and
// writer uses the back-end agent/store.json names.
struct MemoryStoreFactory {
  // The file store unless the choice is "sqlite" and agent/brain.db opens (a missing
  // database is created empty; nothing is copied into it). Decides afresh on each call;
  // never fails.
  static std::shared_ptr<MemoryStore> make(const Workspace& workspace);
};

}  // namespace lumo
