/*
 * Feeds hand-placed words to GridReconstruct::rows and compares whole output lines, so grouping,
 * order and joining are checked together. The local rows helper fixes the factor at 0.6 and the
 * joiner at two spaces. For words 0.02 high that makes the tolerance 0.6 × 0.02 = 0.012.
 */
#include "kit/sight/GridReconstruct.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace lumo {
namespace {

using Rows = std::vector<std::string>;

Rows rows(const std::vector<OCRWord>& words) { return GridReconstruct::rows(words, 0.6, "  "); }

TEST(GridReconstruct, RebuildsLabelAmountRowsTopFirst) {
  // Label and amount differ by at most 0.001 in y, well within 0.012, while the rows lie about
  // 0.05 apart. The $8,000.00 piece is listed before Salaries but still lands to its right, as x
  // decides inside a row.
  const std::vector<OCRWord> words = {
      {"Total", 0.1, 0.75, 0.02},
      {"$35,400.00 B10", 0.5, 0.751, 0.02},
      {"$8,000.00 row 3", 0.5, 0.899, 0.02},
      {"Salaries", 0.1, 0.9, 0.02},
      {"AWS", 0.1, 0.85, 0.02},
      {"$1,300.00", 0.5, 0.85, 0.02},
      {"Contractor", 0.1, 0.8, 0.02},
      {"$13,700.00", 0.5, 0.8, 0.02},
  };
  EXPECT_EQ(rows(words), (Rows{"Salaries  $8,000.00 row 3", "AWS  $1,300.00",
                               "Contractor  $13,700.00", "Total  $35,400.00 B10"}));
}

TEST(GridReconstruct, GroupsAgainstEachRowsFirstPiece) {
  struct Case {
    const char* name;
    std::vector<OCRWord> words;
    Rows expected;
  };
  // In the "inclusive" case one y is 0.0, so the difference is exactly 0.004, with no rounding to
  // tip the comparison. In "same x keeps height order", high lies 0.005 above low, joins its row
  // and comes first although listed second.
  const Case cases[] = {
      {"empty", {}, {}},
      {"only blanks", {{" ", 0.1, 0.5, 0.02}, {"\n\t", 0.2, 0.5, 0.02}}, {}},
      {"apart", {{"a", 0.1, 0.9, 0.02}, {"b", 0.1, 0.85, 0.02}}, {"a", "b"}},
      // 0.890 joins 0.900; 0.880 is 0.020 from the anchor although 0.010 from 0.890.
      {"anchored",
       {{"a", 0.1, 0.9, 0.02}, {"b", 0.2, 0.89, 0.02}, {"c", 0.3, 0.88, 0.02}},
       {"a  b", "c"}},
      // Exactly the tolerance (the 0.004 floor here) away joins.
      {"inclusive", {{"a", 0.1, 0.004, 0.002}, {"b", 0.2, 0.0, 0.002}}, {"a  b"}},
      // Upper median 0.03 → tolerance 0.018: 0.017 apart joins, 0.019 would not.
      {"even median",
       {{"a", 0.1, 0.9, 0.01},
        {"b", 0.2, 0.883, 0.02},
        {"c", 0.1, 0.5, 0.03},
        {"d", 0.1, 0.2, 0.04}},
       {"a  b", "c", "d"}},
      // Median 0.002 × 0.6 = 0.0012 gives way to the 0.004 floor.
      {"floor", {{"a", 0.1, 0.5, 0.002}, {"b", 0.2, 0.5035, 0.002}}, {"a  b"}},
      {"same x keeps height order",
       {{"low", 0.1, 0.5, 0.02}, {"high", 0.1, 0.505, 0.02}},
       {"high  low"}},
      {"text kept untrimmed", {{" a ", 0.1, 0.5, 0.02}}, {" a "}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(c.words), c.expected) << c.name;
}

TEST(GridReconstruct, DropsPiecesWithCoordinatesThatAreNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The pieces x, y and z each have one bad number, in a different field. If z were kept, its
  // valid position would put it in the row with a and b.
  const std::vector<OCRWord> words = {{"x", nan, 0.5, 0.02},
                                      {"a", 0.1, 0.5, 0.02},
                                      {"y", 0.1, nan, 0.02},
                                      {"z", 0.1, 0.5, inf},
                                      {"b", 0.3, 0.5, 0.02}};
  EXPECT_EQ(rows(words), (Rows{"a  b"}));
}

}  // namespace
}  // namespace lumo
