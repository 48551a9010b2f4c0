#include "kit/spaces/SchedulerSelftest.hpp"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace lumo {
namespace {

TEST(SchedulerSelftest, EveryCheckPassesOnce) {
  std::vector<std::pair<std::string, bool>> reports;
  runSchedulerSelftest([&](const std::string& description, bool passed) {
    reports.emplace_back(description, passed);
  });
  ASSERT_FALSE(reports.empty());
  std::set<std::string> seen;
  for (const auto& [description, passed] : reports) {
    EXPECT_TRUE(passed) << description;
    EXPECT_TRUE(seen.insert(description).second) << "reported twice: " << description;
  }
  EXPECT_EQ(reports.front().first, "gate: nominal runs everything at full");
  ASSERT_EQ(reports.size(), 55u);  // the companion reads them as one fixed list
  EXPECT_EQ(reports[32].first, "parity: the poll path attributes northwind→bluefin→northwind");
  EXPECT_EQ(reports.back().first,
            "wire: blind ⇒ even a due/evented plan yields no executable capture");
}

}  // namespace
}  // namespace lumo
