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
//
// With `bySelector`, the remover instead takes every seeded item it finds through the
// selecting removal, again and again, as forgetting does.
inline ::testing::AssertionResult removalsKeepConcurrentAdds(
    const std::function<std::unique_ptr<MemoryStore>()>& open, bool bySelector = false) {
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
    } else if (bySelector) {
      for (int round = 0; round < kSeeded / 2; ++round) {
        store->removeCommitments("acme", [](const StoredCommitment& c) {
          return c.description.rfind("seeded ", 0) == 0;
        });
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
