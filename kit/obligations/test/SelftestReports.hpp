#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lumo::test {

using SelftestCheck = std::function<void(const std::string&, bool)>;

// Runs a self-check and expects each of its cases to pass and to be reported once.
// Returns the descriptions in report order.
inline std::vector<std::string> expectEveryCasePassesOnce(
    const std::function<void(const SelftestCheck&)>& run) {
  std::vector<std::string> order;
  std::set<std::string> seen;
  run([&](const std::string& description, bool passed) {
    EXPECT_TRUE(passed) << description;
    EXPECT_TRUE(seen.insert(description).second) << "reported twice: " << description;
    order.push_back(description);
  });
  EXPECT_FALSE(order.empty());
  return order;
}

}  // namespace lumo::test
