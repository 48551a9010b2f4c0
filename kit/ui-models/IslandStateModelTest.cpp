/*
 * Covers the edges of the strip's wording: odd phrases must come through unchanged, and the clock
 * must hold at the ends of its range and in the title.
 */
#include "kit/ui-models/IslandStateModel.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace lumo {
namespace {

TEST(IslandStateModel, PhrasesAreKeptAsGiven) {
  struct Case {
    std::optional<std::string> phrase;
    IslandContent expected;
  };
  const std::string big(10 * 1024, 'x');
  // Markup and surrounding blanks stay as they are, and 10 KiB of text is not cut.
  const std::vector<Case> cases = {
      {"  ", IslandContent::hidden()},
      {"\t ", IslandContent::hidden()},
      {"\n", IslandContent::working("\n")},  // only blanks are trimmed
      {" drafting ", IslandContent::working(" drafting ")},
      {"<b>x</b>", IslandContent::working("<b>x</b>")},
      {big, IslandContent::working(big)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IslandStateModel::content({false, 0, false, c.phrase, false}), c.expected)
        << c.phrase.value_or("(none)").substr(0, 20);
  }
}

TEST(IslandStateModel, ClockCoversTheWholeRange) {
  // The lowest value has no positive counterpart, so it must be clamped and not negated.
  EXPECT_EQ(IslandStateModel::clock(std::numeric_limits<std::int64_t>::min()), "0:00");
  // 360000 / 3600 = 100: hours are neither wrapped into days nor held to two digits.
  EXPECT_EQ(IslandStateModel::clock(360000), "100:00:00");
  EXPECT_EQ(IslandStateModel::expandedTitle(IslandContent::listening("12:03"), 4),
            "Listening · 12:03 · 4 caught");
  EXPECT_EQ(IslandStateModel::expandedTitle(IslandContent::listening("12:03"), 0),
            "Listening · 12:03");
}

}  // namespace
}  // namespace lumo
