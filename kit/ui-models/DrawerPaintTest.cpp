#include "kit/ui-models/DrawerPaint.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/ui-models/IslandGeometry.hpp"
#include "kit/ui-models/StripPaint.hpp"

namespace lumo {
namespace {

const Rect kOpen{100, 500, 520, 400};

TEST(DrawerPaint, FollowsProgress) {
  const auto seed = DrawerPaint::at(0, kOpen, false, false);
  EXPECT_EQ(seed.panelOpacity, 0);
  // At progress 0 the frame is 92% as wide, 478.4 here, and shrinks towards its top middle, so the
  // top edge and the centre stay put.
  EXPECT_NEAR(seed.frame.width, 0.92 * 520, 1e-9);
  EXPECT_EQ(seed.frame.maxY(), kOpen.maxY());
  EXPECT_EQ(seed.frame.midX(), kOpen.midX());
  EXPECT_EQ(seed.blurRadius, 8);
  EXPECT_EQ(seed.contentOpacity, 0);

  // The panel is fully opaque at 0.4 while the content is still invisible at 0.55: the background
  // must be there before the text appears on it.
  EXPECT_EQ(DrawerPaint::at(0.4, kOpen, false, false).panelOpacity, 1);
  EXPECT_EQ(DrawerPaint::at(0.55, kOpen, false, false).contentOpacity, 0);
  EXPECT_EQ(DrawerPaint::at(0.95, kOpen, false, false).contentOpacity, 1);
  // These two values lie on either side of the 0.3 cut-off, below which the blur is dropped
  // altogether.
  EXPECT_GT(DrawerPaint::at(0.96, kOpen, false, false).blurRadius, 0);
  EXPECT_EQ(DrawerPaint::at(0.9626, kOpen, false, false).blurRadius, 0);
  EXPECT_EQ(DrawerPaint::at(0.2, kOpen, false, true).blurRadius, 0);  // reduce motion

  const auto over = DrawerPaint::at(1.01, kOpen, true, false);
  // Past 1 the frame keeps growing, but the opacity stays at 1.
  EXPECT_GT(over.frame.width, kOpen.width);
  EXPECT_EQ(over.panelOpacity, 1);
  EXPECT_EQ(over.topRadius, 0);
  EXPECT_EQ(over.bottomRadius, 13);
  EXPECT_EQ(DrawerPaint::at(1, kOpen, false, false).topRadius, 13);
  // A NaN progress draws exactly like 0, compared over all fields.
  EXPECT_EQ(DrawerPaint::at(NAN, kOpen, false, false), seed);
}

TEST(DrawerPaint, OpenFrames) {
  const auto& s = IslandScreenMetrics::flat27;
  EXPECT_EQ(DrawerPaint::topInset(Rect{0, 0, 10, 38}), 48);
  EXPECT_EQ(DrawerPaint::topInset(std::nullopt), 12);

  // Fused with the strip at the top centre: flush with the screen top.
  const Rect anchor = StripPaint::anchorRect(s, IslandContent::hidden(), 0);
  const Rect fused =
      DrawerPaint::expandedFrame(anchor, std::nullopt, s.frame, s.visible, {100, 200}, true);
  // The 100 wide card is raised to the 320 minimum.
  EXPECT_EQ(fused.width, 320);
  EXPECT_EQ(fused.height, 34 + 10 + 200);
  EXPECT_EQ(fused.maxY(), 1440);
  EXPECT_EQ(fused.midX(), 1280);

  // Under the tray icon, or its stand-in at the top right, 6 under the visible top.
  const Rect tray{2400, 1416, 24, 24};
  const Rect hung =
      DrawerPaint::expandedFrame(std::nullopt, tray, s.frame, s.visible, {100, 40}, false);
  EXPECT_EQ(hung.width, 460);
  // Content only 40 high comes back as 80, the same height that the unusable size gets at the end
  // of this test.
  EXPECT_EQ(hung.height, 80);
  EXPECT_EQ(hung.maxY(), 1415 - 6);
  // Centred on the icon at 2412, a 460 wide frame would end at 2642, so it is moved to end 8
  // inside the screen.
  EXPECT_EQ(hung.maxX(), 2560 - 8);
  // A tray that reserves no room: the drawer hangs below the icon, never over it.
  const Rect bare{0, 0, 1366, 768};
  const Rect mark{1331, 744, 24, 24};
  const Rect below = DrawerPaint::expandedFrame(std::nullopt, mark, bare, bare, {460, 300}, true);
  EXPECT_EQ(below.maxY(), 744 - 6);
  EXPECT_EQ(below.maxX(), 1366 - 8);
  const Rect tall = DrawerPaint::expandedFrame(std::nullopt, mark, bare, bare, {460, 5000}, true);
  // Far too much content must neither run off the bottom nor push the top up over the icon.
  EXPECT_GE(tall.minY(), 0);
  EXPECT_LE(tall.maxY(), 744 - 6);
  const Rect stand = DrawerPaint::substituteButton(s.frame);
  EXPECT_EQ(stand, (Rect{2516, 1416, 24, 22}));

  const Rect huge = DrawerPaint::expandedFrame(std::nullopt, std::nullopt, s.frame, s.visible,
                                               {5000, 10000}, true);
  EXPECT_EQ(huge.width, 2560 - 16);
  EXPECT_EQ(huge.height, 0.85 * 1415);
  // No notch: the drawer hangs from the top edge, its card 10 below it.
  const Rect edge = DrawerPaint::edgeAnchor(s.frame);
  // The edge anchor has no height, which leaves just the gap of 10.
  EXPECT_EQ(DrawerPaint::topInset(edge), 10);
  const Rect hanging =
      DrawerPaint::expandedFrame(edge, std::nullopt, s.frame, s.visible, {420, 300}, true);
  EXPECT_EQ(hanging.maxY(), s.frame.maxY());
  EXPECT_EQ(hanging.height, 10 + 300);
  EXPECT_EQ(hanging.midX(), s.frame.midX());
  const Rect bad =
      DrawerPaint::expandedFrame(std::nullopt, std::nullopt, s.frame, s.visible, {NAN, -5}, true);
  EXPECT_EQ(bad.width, 320);
  // With the height taken as 0, just the 12 inset remains, which is then raised to 80.
  EXPECT_EQ(bad.height, 80);
}

}  // namespace
}  // namespace lumo
