#include "kit/ui-models/RecordIndices.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumo {
namespace {

// Every index reads back as pushed, whatever its width and wherever the first wide one
// comes; the list is two bytes an index until one does not fit 16 bits.
TEST(RecordIndices, ReadsBackEveryIndexAndWidensOnlyPastSixteenBits) {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> pushed;
    bool wide;
  };
  std::vector<std::uint32_t> lastFits;  // a space of 65,536 rows: its last index is 65,535
  for (std::uint32_t i = 0; i <= UINT16_MAX; ++i) lastFits.push_back(UINT16_MAX - i);
  std::vector<std::uint32_t> oneMore = lastFits;  // 65,537 rows, the widest last
  oneMore.push_back(UINT16_MAX + 1u);
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"small", {3, 0, 7, 1}, false},
      {"the widest 16-bit index", {UINT16_MAX, 0}, false},
      {"first past 16 bits", {UINT16_MAX + 1u, 2}, true},
      {"past 16 bits after narrow ones", {5, UINT16_MAX, 70000, 4, UINT32_MAX}, true},
      {"a space of 65,536 rows", lastFits, false},
      {"a space of 65,537 rows", oneMore, true},
  };
  for (const auto& c : cases) {
    RecordIndices indices;
    for (const auto i : c.pushed) indices.push_back(i);
    indices.shrink_to_fit();
    ASSERT_EQ(indices.size(), c.pushed.size()) << c.name;
    EXPECT_EQ(indices.empty(), c.pushed.empty()) << c.name;
    EXPECT_EQ(indices.wide(), c.wide) << c.name;
    for (std::size_t at = 0; at < c.pushed.size(); ++at)
      ASSERT_EQ(indices[at], c.pushed[at]) << c.name << " at " << at;
    EXPECT_EQ(indices.heapBytes(), c.pushed.size() * (c.wide ? 4 : 2)) << c.name;
  }
}

}  // namespace
}  // namespace lumo
