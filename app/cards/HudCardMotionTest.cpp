// The day card's own motion: collapses, the learned tick, the done circle, the selection
// and the done block, each landing on its exact end state; under reduce motion or when the
// card renders for images only, the end state at once.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app/cards/BriefRow.hpp"
#include "app/cards/HudCard.hpp"
#include "app/cards/test/DayFixture.hpp"
#include "app/island/Motion.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// How much of a widget shows under its veil; no graphics effect may fade a card's parts.
double opacityOf(const QWidget* w) {
  EXPECT_EQ(w->graphicsEffect(), nullptr);
  const QVariant shown = w->property("opacity");
  return shown.isValid() ? shown.toDouble() : 1.0;
}

struct MotionCase {
  const char* name;
  bool reduced;
  bool offscreen;
  bool animates;  // a resolved row's collapse and the selection's fade run
};

const MotionCase kCases[] = {
    {"full motion", false, false, true},
    {"reduce motion", true, false, false},
    {"offscreen", false, true, false},
};

class HudCardMotion : public ::testing::Test {
 protected:
  void TearDown() override { Motion::setReducedSource({}); }

  // A shown card of one section (the work rows, or the whole day); `row` counts the calls of
  // each row's departure.
  std::unique_ptr<HudCard> make(const MotionCase& c, bool workOnly) {
    Motion::setReducedSource([reduced = c.reduced] { return reduced; });
    log.clear();
    auto sections = test::daySections(log);
    if (workOnly) sections = {sections[1]};
    auto card = std::make_unique<HudCard>("Today", sections, "footer", "Friday, Dec 11", false);
    card->setRenderOffscreen(c.offscreen);
    gones.assign(card->model().rows().size(), 0);
    for (std::size_t i = 0; i < gones.size(); ++i) {
      BriefRow* row = card->rowView(i);
      if (!row) continue;
      row->onGone = [this, i, previous = row->onGone] {
        ++gones[i];
        previous();
      };
    }
    card->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    return card;
  }

  QApplication& app = test::qtApp();
  std::vector<std::string> log;
  std::vector<int> gones;
};

TEST_F(HudCardMotion, AResolvedRowCollapsesThenHidesAndLeavesOnce) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto card = make(c, false);
    HudCardModel& m = card->model();
    BriefRow* row = card->rowView(4);
    const int before = card->height();
    int resizes = 0;
    card->onResize = [&] { ++resizes; };

    m.snooze(4);
    ASSERT_TRUE(m.rows()[4].gone);
    if (c.animates) {
      // The model calls it gone at once; the row is still drawn while it collapses.
      EXPECT_TRUE(row->collapsing());
      EXPECT_TRUE(row->isVisible());
      EXPECT_EQ(gones[4], 0);
      ASSERT_TRUE(QTest::qWaitFor([&] { return row->isHidden(); }, 3000));
    }
    EXPECT_TRUE(row->isHidden());
    EXPECT_TRUE(row->departed());
    EXPECT_FALSE(row->collapsing());
    EXPECT_EQ(gones[4], 1);
    EXPECT_GE(resizes, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->height() < before; }, 3000));

    // Rows go once: a second resolve of the same row and more frames change nothing.
    m.snooze(4);
    m.dismiss(4);
    QTest::qWait(50);
    EXPECT_EQ(gones[4], 1);
    EXPECT_EQ(log.back(), "snooze:Send the signed contract");
  }
}

TEST_F(HudCardMotion, TheLearnedTickFadesInAndCollapsesEvenUnderReduceMotion) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto card = make(c, false);
    HudCardModel& m = card->model();
    BriefRow* row = card->rowView(3);
    // What the row drew the moment the model called it gone.
    std::optional<bool> collapsingWhenGone;
    m.onChange = [&, previous = m.onChange] {
      previous();
      if (m.rows()[3].gone && !collapsingWhenGone) collapsingWhenGone = row->collapsing();
    };

    m.correct(3, CorrectionVerb::notTrue());
    ASSERT_TRUE(row->learnedTick()->isVisible());
    EXPECT_EQ(row->learnedTick()->text(), "\u2713 forgotten");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return opacityOf(row->learnedTick()) == 1.0 && opacityOf(row->content()) == 0.18; },
        3000));
    EXPECT_FALSE(m.rows()[3].gone);
    EXPECT_EQ(gones[3], 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return row->departed(); }, 3000));
    ASSERT_TRUE(collapsingWhenGone.has_value());
    EXPECT_EQ(*collapsingWhenGone, !c.offscreen);
    EXPECT_TRUE(row->isHidden());
    EXPECT_EQ(gones[3], 1);
  }
}

TEST_F(HudCardMotion, TheDoneBlockWaitsForTheLastCollapseAndEndsOpaque) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto card = make(c, true);
    HudCardModel& m = card->model();
    // As the presenter does: no live row left reveals the done block, animated.
    card->onResize = [&] {
      if (card->unresolvedCount() == 0) card->revealDoneBlock(true);
    };
    m.dismiss(0);
    m.dismiss(1);
    m.dismiss(2);
    ASSERT_TRUE(m.doneShown());
    BriefRow* last = card->rowView(2);
    if (c.animates) {
      // The last row's collapse is drawn before the rows give way to the done block.
      EXPECT_TRUE(last->isVisible());
      EXPECT_FALSE(card->doneBlock()->isVisible());
    } else {
      EXPECT_TRUE(card->doneBlock()->isVisible());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->doneBlock()->isVisible(); }, 3000));
    if (c.offscreen) {
      EXPECT_EQ(opacityOf(card->doneBlock()), 1.0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return opacityOf(card->doneBlock()) == 1.0; }, 3000));
    EXPECT_TRUE(last->isHidden());
    EXPECT_EQ(gones, (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(card->undoLine()->isVisible());
  }
}

TEST_F(HudCardMotion, TheDoneCircleFillsAndPopsItsCheck) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto card = make(c, true);
    DoneCircle* circle = card->rowView(0)->doneCircle();
    ASSERT_NE(circle, nullptr);
    circle->click();
    ASSERT_TRUE(circle->isDone());
    if (c.offscreen) {
      EXPECT_EQ(circle->fill(), 1.0);
      EXPECT_EQ(circle->checkOpacity(), 1.0);
    } else {
      EXPECT_LT(circle->fill(), 1.0);
      // The spring pops the check from 0.6 unless motion is reduced.
      EXPECT_EQ(circle->checkScale(), c.reduced ? 1.0 : CheckSpring::from);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return circle->fill() == 1.0 && circle->checkOpacity() == 1.0 &&
                 circle->checkScale() == 1.0;
        },
        3000));
    circle->click();  // a second trigger does nothing
    EXPECT_EQ(circle->fill(), 1.0);
    // The model resolves the row a moment later; it then leaves once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->rowView(0)->departed(); }, 3000));
    EXPECT_EQ(gones[0], 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "done:Reply to Ana about <b>pricing</b>"), 1);
  }
}

// A resting circle is copied from one drawn once per look: hover and the fill still show.
// The card is never shown, so no pointer on the display hovers a row.
TEST_F(HudCardMotion, TheDoneCircleShowsItsHoverAndItsFill) {
  HudCard card("Today", {test::daySections(log)[1]}, "footer", "Friday, Dec 11", false);
  card.setRenderOffscreen(true);
  DoneCircle* circle = card.rowView(0)->doneCircle();
  ASSERT_NE(circle, nullptr);
  DoneCircle* other = card.rowView(1)->doneCircle();
  ASSERT_NE(other, nullptr);
  const QImage resting = circle->grab().toImage();
  EXPECT_EQ(other->grab().toImage(), resting);  // every open row shows the same circle
  circle->setHover(true);
  const QImage hovered = circle->grab().toImage();
  EXPECT_NE(hovered, resting);
  circle->setHover(false);
  EXPECT_EQ(circle->grab().toImage(), resting);
  circle->setHover(true);
  EXPECT_EQ(circle->grab().toImage(), hovered);
  circle->trigger(true);
  const QImage filled = circle->grab().toImage();
  EXPECT_NE(filled, hovered);
  EXPECT_NE(filled, resting);
}

TEST_F(HudCardMotion, TheSelectionBackgroundEasesIn) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto card = make(c, false);
    BriefRow* proposal = card->rowView(0);
    EXPECT_EQ(proposal->backgroundAlpha(), 0.028);
    ASSERT_TRUE(card->handleKey({KeyPress::Key::down, "", 0}));
    ASSERT_TRUE(card->model().rows()[0].selected);
    if (c.animates) {
      EXPECT_LT(proposal->backgroundAlpha(), 0.05);
    } else {
      EXPECT_EQ(proposal->backgroundAlpha(), 0.05);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return proposal->backgroundAlpha() == 0.05; }, 3000));
    ASSERT_TRUE(card->handleKey({KeyPress::Key::down, "", 0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proposal->backgroundAlpha() == 0.028; }, 3000));
  }
}

TEST_F(HudCardMotion, NothingRunsAfterTheCardIsGone) {
  const MotionCase full = kCases[0];
  auto card = make(full, false);
  HudCardModel& m = card->model();
  m.snooze(4);
  m.correct(3, CorrectionVerb::notTrue());
  card->rowView(5)->doneCircle()->click();
  card->handleKey({KeyPress::Key::down, "", 0});
  ASSERT_TRUE(card->rowView(4)->collapsing());
  card.reset();
  // Long enough for every collapse, fade, spring and delayed step to have ended.
  QTest::qWait(1200);
  EXPECT_EQ(gones, std::vector<int>(gones.size(), 0));
}

TEST_F(HudCardMotion, ThePreviewFreezesTheRefiledTickOnTheFirstCorrectableRow) {
  auto card = make(kCases[0], false);
  int resizes = 0;
  card->onResize = [&] { ++resizes; };
  card->previewShowLearnedTick();
  BriefRow* row = card->rowView(3);  // the first row with corrections
  EXPECT_TRUE(row->learnedTick()->isVisible());
  EXPECT_EQ(row->learnedTick()->text(), "\u2713 refiled");
  EXPECT_EQ(opacityOf(row->learnedTick()), 1.0);
  EXPECT_EQ(opacityOf(row->content()), 0.18);
  EXPECT_FALSE(card->model().rows()[3].resolved);
  EXPECT_EQ(resizes, 1);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(card->rowView(i)->learnedTick()->isVisible());
}

}  // namespace
}  // namespace lumo
