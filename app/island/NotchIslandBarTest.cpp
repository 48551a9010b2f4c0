#include "app/island/NotchIslandBar.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImageReader>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "app/island/FrameTicker.hpp"
#include "app/island/Motion.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/TypeScale.hpp"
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

// The strip tells the layout check each text it paints, placed as it paints it: the wing
// its phrase whole, though it shows it shortened; the body its title and hint. A text cut to
// its box ends in "…" (the hint too, which was clipped bare) and is whole in the strip's
// spoken name.
TEST_F(StripTest, ReportsTheTextsItPaints) {
  const QString phrase = "drafting the reply to Ana about the pricing sheet and the deck";
  const QString hint = "open the day \u21a9";
  const auto* view = bar.panel().findChild<IslandStripView*>();
  ASSERT_NE(view, nullptr);
  const auto texts = [&] {
    std::map<QString, PaintedLine> out;
    for (const PaintedLine& line : view->paintedLines()) out.emplace(line.fullText, line);
    return out;
  };
  // Shown within its box, whole or cut with "…" after its first word, and whole in the name.
  const auto fits = [&](const PaintedLine& line, const QFont& font) {
    SCOPED_TRACE(line.fullText.toStdString());
    EXPECT_TRUE(view->rect().contains(line.box)) << line.box.x() << "," << line.box.width();
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(line.shownText), line.box.width());
    if (line.shownText != line.fullText) {
      EXPECT_TRUE(line.shownText.endsWith(QChar(0x2026))) << line.shownText.toStdString();
      EXPECT_TRUE(line.shownText.startsWith(line.fullText.section(' ', 0, 0)))
          << line.shownText.toStdString();
    }
    EXPECT_TRUE(line.wholeReachable);
    EXPECT_TRUE(view->accessibleName().contains(line.fullText))
        << view->accessibleName().toStdString();
  };
  const QFont meta = TypeScale::font(TypeStep::meta, QFont::Medium);
  const QFont title = TypeScale::font(TypeStep::body, QFont::DemiBold);

  bar.set({false, 0, false, phrase.toStdString(), false}, 0);
  settle();
  auto shown = texts();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown.contains(phrase));
  EXPECT_NE(shown[phrase].shownText, phrase);  // the wing holds a shortened phrase
  fits(shown[phrase], meta);

  bar.hoverChanged(true);
  settle();
  shown = texts();
  ASSERT_EQ(shown.size(), 2u);  // the wing has faded for the body
  ASSERT_TRUE(shown.contains(phrase) && shown.contains(hint));
  fits(shown[phrase], title);
  EXPECT_EQ(shown[hint].shownText, hint);
  fits(shown[hint], meta);

  // Letters spaced far apart: the hint no longer fits its box and is cut with "…".
  const QFont before = QApplication::font();
  QFont wide = before;
  wide.setStretch(QFont::UltraExpanded * 4);
  QApplication::setFont(wide);
  shown = texts();
  const QFont wideMeta = TypeScale::font(TypeStep::meta, QFont::Medium);
  QApplication::setFont(before);
  ASSERT_TRUE(shown.contains(hint));
  EXPECT_NE(shown[hint].shownText, hint);
  fits(shown[hint], wideMeta);
}

}  // namespace
}  // namespace lumo
