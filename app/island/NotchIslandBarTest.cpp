#include "app/island/NotchIslandBar.hpp"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "app/island/FrameTicker.hpp"
#include "app/island/Motion.hpp"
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

// A change of case fades the wings out, swaps them and fades them back to what the presence
// asks for; under reduce motion without the scale, and for images at once.
TEST_F(StripTest, ACaseChangeCrossfadesTheWings) {
  struct Case {
    const char* name;
    bool reduced;
    bool offscreen;
  };
  const IslandSignals working{false, 0, false, "drafting the reply", false};
  const IslandSignals listening{true, 65, true, std::nullopt, false};
  bar.reduceMotion = &Motion::reduced;
  for (const Case c : {Case{"full motion", false, false}, Case{"reduce motion", true, false},
                       Case{"offscreen", false, true}}) {
    SCOPED_TRACE(c.name);
    Motion::setReducedSource([reduced = c.reduced] { return reduced; });
    bar.renderOffscreen = c.offscreen;
    bar.set(working, 0);
    settle();
    ASSERT_EQ(bar.wings().kind, IslandContent::Kind::working);

    bar.set(listening, 0);
    EXPECT_EQ(bar.content().kind, IslandContent::Kind::listening);
    if (c.offscreen) {
      EXPECT_FALSE(bar.crossfading());
      EXPECT_EQ(bar.wings().kind, IslandContent::Kind::listening);
    } else {
      // The old wings stay until they have faded out.
      EXPECT_TRUE(bar.crossfading());
      EXPECT_EQ(bar.wings().kind, IslandContent::Kind::working);
      EXPECT_EQ(bar.wingsText(), "drafting the reply");
      ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.crossfading(); }, 3000));
    }
    EXPECT_EQ(bar.wings().kind, IslandContent::Kind::listening);
    EXPECT_EQ(bar.wingsText(), bar.trailingText());  // the clock
    const double presence = std::clamp((bar.presence().value() - 0.45) / 0.55, 0.0, 1.0);
    EXPECT_EQ(bar.leadingOpacity(), presence);
    EXPECT_EQ(bar.trailingOpacity(), presence);
    EXPECT_EQ(bar.wingScale(), 1.0);

    bar.hideNow();
  }
  Motion::setReducedSource({});
}

TEST_F(StripTest, ReduceMotionCrossfadesWithoutScaleAndANewPhraseSwapsAtOnce) {
  bar.reduceMotion = [] { return true; };
  bar.set({false, 0, false, "drafting the reply", false}, 0);
  bar.set({false, 0, false, "reading the day", false}, 0);
  EXPECT_FALSE(bar.crossfading());  // within one case: no fade
  EXPECT_EQ(bar.wingsText(), "reading the day");
  bar.set({true, 10, false, std::nullopt, false}, 0);
  ASSERT_TRUE(bar.crossfading());
  double smallest = 1;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        smallest = std::min(smallest, bar.wingScale());
        return !bar.crossfading();
      },
      3000));
  EXPECT_EQ(smallest, 1.0);
  EXPECT_EQ(bar.wings(), IslandContent::alert("Can't hear this call"));
}

}  // namespace
}  // namespace lumo
