#pragma once
#include <functional>
#include <memory>
#include <string>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// An end-to-end check of the operator's memory on one back-end: in throw-away workspaces
// ("<tmp>/lumo-mem-<UUID>") it builds small fixtures and runs the operations that rewrite
// memory (never-this-kind rules, forgetting by space, last hour, day, range and fact,
// forgetting one captured run), then reports whether memory is in the promised state,
// down to a byte search of the whole tree, backups included, and whether one space ever
// sees another's data. Each report is "[<label>] <description>"; a failure never stops
// the run. `makeStore` builds the store under test over the workspace it is given (its
// data must lie inside it); a SQLite store has its choice saved in the workspace.
using MemorySelftestStoreFactory = std::function<std::shared_ptr<MemoryStore>(const Workspace&)>;
void runMemoryCorrectnessSelftest(const std::function<void(std::string, bool)>& check,
                                  const std::string& label,
                                  const MemorySelftestStoreFactory& makeStore);

}  // namespace lumo
