#include "kit/ui-models/StripPaint.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace lumo {
namespace {

TEST(StripPaint, GrowsFromTheSeedAndDropsItsBody) {
  const auto& flat = IslandScreenMetrics::flat27;
  const auto c = IslandGeometry::layout(flat, IslandMode::compact, 15, 44);
  const auto x = IslandGeometry::layout(flat, IslandMode::expanded, 15, 44);

  const auto seed = StripPaint::at(0, 0, c, x, std::nullopt);
  EXPECT_DOUBLE_EQ(seed.frame.width, 0.6 * c.frame.width);
  EXPECT_DOUBLE_EQ(seed.frame.midX(), c.frame.midX());
  EXPECT_EQ(seed.contentOpacity, 0);
  EXPECT_DOUBLE_EQ(seed.shadowOpacity, 0.1);

  const auto compact = StripPaint::at(1, 0, c, x, std::nullopt);
  EXPECT_EQ(compact.frame, c.frame);
  EXPECT_EQ(compact.contentOpacity, 1);
  EXPECT_EQ(compact.trailingOpacity, 1);
  EXPECT_EQ(compact.bodyOpacity, 0);
  EXPECT_EQ(compact.leading, c.leading);

  const auto open = StripPaint::at(1, 1, c, x, std::nullopt);
  EXPECT_EQ(open.frame, x.frame);
  EXPECT_EQ(open.bodyOpacity, 1);
  EXPECT_EQ(open.trailingOpacity, 0);
  EXPECT_DOUBLE_EQ(open.shadowOpacity, 0.3);
  EXPECT_EQ(open.bottomRadius, 20);
  EXPECT_EQ(open.leading, x.leading);

  EXPECT_EQ(StripPaint::at(0.45, 0, c, x, std::nullopt).contentOpacity, 0);
  EXPECT_EQ(StripPaint::at(1, 0.55, c, x, std::nullopt).bodyOpacity, 0);

  const auto& notched = IslandScreenMetrics::notched16;
  const auto nc = IslandGeometry::layout(notched, IslandMode::compact, 15, 44);
  const auto nx = IslandGeometry::layout(notched, IslandMode::expanded, 15, 44);
  const auto fromNotch = StripPaint::at(0, 0, nc, nx, notched.notch);
  EXPECT_EQ(fromNotch.frame, *notched.notch);
  EXPECT_EQ(fromNotch.shadowOpacity, 0);
}

TEST(StripPaint, WidthsAndAnchor) {
  EXPECT_EQ(StripPaint::leadingWidth(IslandContent::alert("x")), 8);
  EXPECT_EQ(StripPaint::leadingWidth(IslandContent::working("x")), 15);
  EXPECT_EQ(StripPaint::trailingWidth(40.2), 43);
  EXPECT_EQ(StripPaint::trailingWidth(5000), 220);
  EXPECT_EQ(StripPaint::trailingWidth(NAN), 2);

  const auto& flat = IslandScreenMetrics::flat27;
  EXPECT_EQ(StripPaint::anchorRect(flat, IslandContent::hidden(), 999),
            IslandGeometry::layout(flat, IslandMode::compact, 15, 44).frame);
  EXPECT_EQ(StripPaint::anchorRect(IslandScreenMetrics::notched16, IslandContent::hidden(), 0),
            *IslandScreenMetrics::notched16.notch);
}

}  // namespace
}  // namespace lumo
