#pragma once
// What a key on a card can change of a space, as one text to compare before and after: its
// staged items, its kept commitments and the verdicts on them (a kept commitment's done,
// dismiss or snooze is a record in the workspace's resolution ledger, not a change to it).
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "kit/base/Text.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo::test {

inline std::string spaceState(const std::filesystem::path& ws, const std::string& space) {
  const Workspace workspace(ws);
  const auto store = MemoryStoreFactory::make(workspace);
  std::string all;
  for (const auto& c : PendingStore(workspace, store).list(space))
    all += nlohmann::json(c).dump() + "\n";
  all += "--\n";
  for (const auto& c : store->commitments(space)) all += nlohmann::json(c).dump() + "\n";
  all += "--\n";
  for (const auto& r : ResolutionLedger(workspace).all())
    if (text::startsWith(r.key, space + "|")) all += nlohmann::json(r).dump() + "\n";
  return all;
}

}  // namespace lumo::test
