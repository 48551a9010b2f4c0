#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/base/test/Processes.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace lumo::test {

// One process adds items one at a time while another takes seeded items out one at a
// time, each through a store of its own from `open`. Holds when the scope ends with
// exactly the added items: no removal wrote back a scope that missed an add.
inline ::testing::AssertionResult removalsKeepConcurrentAdds(
    const std::function<std::unique_ptr<MemoryStore>()>& open) {
  constexpr int kSeeded = 60, kAdds = 60;
  std::vector<StoredCommitment> seeded;
  for (int i = 0; i < kSeeded; ++i) seeded.push_back(commitment("seeded " + std::to_string(i)));
  open()->addCommitments("acme", seeded);
  const bool held = holdsInChildren(2, [&](int role) {
    auto store = open();
    if (role == 0) {
      for (int i = 0; i < kAdds; ++i) {
        store->addCommitments("acme", {commitment("added " + std::to_string(i))});
      }
    } else {
      for (const auto& item : seeded) store->removeCommitments("acme", {item});
    }
    return true;
  });
  if (!held) return ::testing::AssertionFailure() << "a child failed";
  const auto left = open()->commitments("acme");
  int added = 0;
  for (const auto& item : left) {
    if (item.description.rfind("added ", 0) != 0) {
      return ::testing::AssertionFailure() << "still stored: " << item.description;
    }
    ++added;
  }
  if (added != kAdds)
    return ::testing::AssertionFailure() << added << " of " << kAdds << " adds left";
  return ::testing::AssertionSuccess();
}

}  // namespace lumo::test
