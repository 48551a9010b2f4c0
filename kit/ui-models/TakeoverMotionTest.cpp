#include "kit/ui-models/TakeoverMotion.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

const Rect kScreen{0, 0, 1512, 982};
const Rect kVisible{0, 0, 1512, 944};

TakeoverMotion::Settled runToRest(TakeoverMotion& m) {
  for (int i = 0; i < 600; ++i) {
    if (auto s = m.step(1.0 / 120); s != TakeoverMotion::Settled::nothing) return s;
  }
  return TakeoverMotion::Settled::nothing;
}

TEST(TakeoverMotion, OpensFromTheTopCentreAndTethersBack) {
  TakeoverMotion m;
  m.present({300, 200}, kScreen, kVisible, false);
  EXPECT_EQ(m.phase(), TakeoverMotion::Phase::presenting);
  EXPECT_EQ(m.rest().size(), (Size{332, 232}));
  const auto seed = m.paint();
  EXPECT_EQ(seed.frame.center(), (Point{756, 982}));
  EXPECT_EQ(seed.panelOpacity, 0);
  EXPECT_EQ(runToRest(m), TakeoverMotion::Settled::nowShown);
  EXPECT_EQ(m.paint().frame, m.rest());

  const Point tray{1453, 971};
  EXPECT_TRUE(m.dismiss(tray, false));
  EXPECT_FALSE(m.dismiss(tray, false));  // once
  EXPECT_EQ(m.paint().contentOpacity, 1);
  EXPECT_EQ(runToRest(m), TakeoverMotion::Settled::nowHidden);
  EXPECT_EQ(m.phase(), TakeoverMotion::Phase::hidden);
  EXPECT_FALSE(m.update({10, 10}, kScreen, kVisible));
}

TEST(TakeoverMotion, UpdateCutsTheEntranceShortAndReduceMotionJumps) {
  TakeoverMotion m;
  m.present({300, 200}, kScreen, kVisible, false);
  m.step(1.0 / 60);
  EXPECT_TRUE(m.update({400, 5000}, kScreen, kVisible));
  EXPECT_EQ(m.phase(), TakeoverMotion::Phase::shown);
  EXPECT_EQ(m.paint().frame, m.rest());
  EXPECT_EQ(m.rest().height, 0.8 * 944);

  TakeoverMotion quick;
  quick.present({300, 200}, kScreen, kVisible, true);
  EXPECT_EQ(quick.phase(), TakeoverMotion::Phase::shown);
  EXPECT_TRUE(quick.dismiss(std::nullopt, true));
  EXPECT_EQ(quick.phase(), TakeoverMotion::Phase::tethering);
  quick.fadeOutFinished();
  EXPECT_EQ(quick.phase(), TakeoverMotion::Phase::hidden);

  TakeoverMotion up;
  up.present({300, 200}, kScreen, kVisible, false);
  EXPECT_TRUE(up.withdraw());
  EXPECT_FALSE(up.withdraw());
  EXPECT_FALSE(up.isShowing());
}

// A card keeps its width on every screen it fits: the frame takes more than its usual share
// of a narrow screen (a 1024x600 netbook at x1.5 text is 683 points wide), never the edges.
TEST(TakeoverMotion, TheFrameHoldsTheCardWhole) {
  struct Case {
    double visibleWidth, cardWidth, frameWidth;
  };
  const Case cases[] = {
      {1512, 300, 332},        // the usual share is room enough
      {1512, 1200, 1232},      // held whole on a wide screen too
      {683, 504, 536},         // the replay card at large text
      {683, 400, 432},         // the listening card
      {1024, 496, 528},        // a dry run on a netbook at plain size
      {400, 504, 0.96 * 400},  // no room: short of the edges
  };
  for (const Case& c : cases) {
    TakeoverMotion m;
    const Rect visible{0, 0, c.visibleWidth, 560};
    m.present({c.cardWidth, 200}, Rect{0, 0, c.visibleWidth, 600}, visible, true);
    EXPECT_DOUBLE_EQ(m.rest().width, c.frameWidth) << c.visibleWidth << " " << c.cardWidth;
    EXPECT_GE(m.rest().x, visible.x) << c.visibleWidth << " " << c.cardWidth;
    EXPECT_LE(m.rest().x + m.rest().width, visible.x + visible.width);
  }
}

}  // namespace
}  // namespace lumo
