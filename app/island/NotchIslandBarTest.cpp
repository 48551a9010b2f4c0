#include "app/island/NotchIslandBar.hpp"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QScreen>
#include <QTemporaryDir>

#include "app/island/FrameTicker.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

class StripTest : public ::testing::Test {
 protected:
  void settle() {
    for (int i = 0; i < 600 && bar.ticker().isRunning(); ++i) bar.ticker().tick(t += 1.0 / 120);
  }
  QApplication& app = test::qtApp();
  double t = 0;
  NotchIslandBar bar;
};

TEST_F(StripTest, AppearsAtTheTopCentreExpandsAndTaps) {
  std::optional<IslandContent> tapped;
  bar.onTap = [&](const IslandContent& c) { tapped = c; };
  bar.set({false, 0, false, "drafting the reply", false}, 0);
  EXPECT_TRUE(bar.panel().isVisible());
  EXPECT_EQ(bar.trailingText(), "drafting the reply");
  bar.ticker().tick(t);
  EXPECT_LT(bar.lastPaint().contentOpacity, 0.01);  // content waits for presence 0.45
  settle();
  const QRect screen = ScreenSpace::mainScreen()->geometry();
  const QRect frame = bar.panel().geometry();
  EXPECT_EQ(frame.top(), screen.top());
  EXPECT_EQ(frame.height(), 34);
  EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
  EXPECT_EQ(bar.lastPaint().contentOpacity, 1);
  ASSERT_TRUE(bar.anchorRect());
  EXPECT_EQ(ScreenSpace::toQt(*bar.anchorRect()), frame);  // the drawer hangs from the strip

  bar.hoverChanged(true);
  settle();
  EXPECT_EQ(bar.panel().height(), 98);
  EXPECT_EQ(bar.bodyHint(), "open the day ↩");
  EXPECT_EQ(bar.lastPaint().bodyOpacity, 1);
  bar.tapped();
  ASSERT_TRUE(tapped);
  EXPECT_EQ(tapped->kind, IslandContent::Kind::working);

  bar.set({false, 0, false, std::nullopt, false}, 0);
  settle();
  EXPECT_FALSE(bar.panel().isVisible());
}

TEST_F(StripTest, SameSignalsChangeNothingAndLongPhrasesAreCut) {
  const std::string longPhrase(300, 'x');
  bar.set({false, 0, false, longPhrase, false}, 0);
  settle();
  const auto before = bar.lastPaint();
  bar.set({false, 0, false, longPhrase, false}, 0);
  EXPECT_FALSE(bar.ticker().isRunning());
  EXPECT_EQ(bar.lastPaint(), before);
  EXPECT_LE(bar.trailingText().size(), 32);
  EXPECT_LE(bar.lastPaint().frame.width, 14 + 15 + 14 + 220 + 14);

  bar.forceHide();
  EXPECT_EQ(bar.content().kind, IslandContent::Kind::hidden);
  bar.set({false, 0, false, longPhrase, false}, 0);  // applies again after a forced hide
  EXPECT_EQ(bar.content().kind, IslandContent::Kind::working);
}

TEST_F(StripTest, OffscreenDumpAndAlert) {
  QTemporaryDir dir;
  bar.renderOffscreen = true;
  EXPECT_FALSE(bar.dumpIsland(dir.filePath("none.png"), false));  // nothing applied yet
  bar.set({true, 10, false, std::nullopt, false}, 0);
  EXPECT_EQ(bar.content(), IslandContent::alert("Can't hear this call"));
  EXPECT_FALSE(bar.panel().isVisible());
  const QString path = dir.filePath("island.png");
  ASSERT_TRUE(bar.dumpIsland(path, true));
  EXPECT_EQ(QImageReader(path).format(), "png");
  EXPECT_EQ(bar.bodyTitle(), "Audio reaches Lumo but it's silent");
}

}  // namespace
}  // namespace lumo
