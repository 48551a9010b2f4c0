/*
 * Hosts a day card in the notch drawer through the presenter and works it by key clicks, checking
 * what the model selects, what the section callbacks log and when the drawer lets the card go. The
 * callbacks append lines such as "keep:..." to a shared log, so a test reads the effect of a key
 * from its last line. Model changes are asserted right after a key; popovers, menus, delayed
 * resolves and hiding are waited for with a time limit.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "app/cards/BriefRow.hpp"
#include "app/cards/CitationChip.hpp"
#include "app/cards/HudCard.hpp"
#include "app/cards/test/DayFixture.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

using test::NullSystemLog;

// The day card in the real drawer on the test display, worked by keys sent to the drawer
// the way the X server delivers them.
class HudCardOnDisplay : public ::testing::Test {
 protected:
  // A skip here leaves out the test body, but TearDown still runs, so it must cope with a
  // presenter that never got a host.
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
    presenter.setHost(&drawer);
    drawer.notchAnchor = [this] { return strip.anchorRect(); };
  }
  void TearDown() override { presenter.setHost(nullptr); }

  HudCard* present() {
    card = new HudCard("Good evening \u2014 3 need you", test::daySections(log), "footer",
                       "Friday, Dec 11", false);
    card->model().onUndo = [this] { log.push_back("undo"); };
    card->addReceiptToggle("what moved today \u21a9", [this] { log.push_back("toggle"); });
    const auto rank = card->hasDecisions() ? SurfaceRank::decision : SurfaceRank::catchCard;
    EXPECT_TRUE(presenter.showCard(*card, rank, 90, [] {}));
    // The drawer's ticker stops once its opening motion has ended; keys are sent only after that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !drawer.ticker().isRunning(); }, 5000));
    return card;
  }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(&drawer.panel(), k, mods);
  }
  std::string last() const { return log.empty() ? "" : log.back(); }
  bool logged(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  // Members are built in this order and destroyed in reverse: the application exists before any
  // widget, and the presenter goes before the drawer, timers and log it uses.
  QApplication& app = test::qtApp();
  QtTimerQueue timers;
  NullSystemLog systemLog;
  NotchIslandBar strip;
  NotchIsland drawer;
  SurfacePresenter presenter{timers, systemLog};
  std::vector<std::string> log;
  // Turns null when the card is deleted, so a test can notice that instead of reading a dead
  // pointer.
  QPointer<HudCard> card;
};

// One long walk in which each step relies on the selection the step before left: rows 0 to 2 are
// proposals, 3 to 5 work rows, 6 comes from a call. Resolving a row moves the selection to the
// next live one, so adding or reordering a key shifts all that follow.
TEST_F(HudCardOnDisplay, EveryRowActionByKeyboard) {
  present();
  ASSERT_EQ(drawer.hostedCard(), card.data());
  HudCardModel& m = card->model();

  key(Qt::Key_Down);
  EXPECT_EQ(m.selection(), 0);
  key(Qt::Key_Up);
  EXPECT_EQ(m.selection(), 0);
  // Eight presses from row 0 are one more than row 7 needs, which tests the stop at the end.
  for (int i = 0; i < 8; ++i) key(Qt::Key_Down);
  EXPECT_EQ(m.selection(), 7);  // the last live row, and no further
  for (int i = 0; i < 7; ++i) key(Qt::Key_Up);
  ASSERT_EQ(m.selection(), 0);

  key(Qt::Key_D);
  EXPECT_EQ(last(), "keep:Send Ana the Q3 deck");
  EXPECT_EQ(m.selection(), 1);
  key(Qt::Key_L);  // a proposal cannot be snoozed
  key(Qt::Key_S);
  EXPECT_EQ(last(), "keep:Send Ana the Q3 deck");
  key(Qt::Key_E);
  EXPECT_EQ(last(), "keep:Book the venue");
  key(Qt::Key_X);
  EXPECT_EQ(last(), "reject:Renew the domain");
  ASSERT_EQ(m.selection(), 3);

  key(Qt::Key_M);
  ASSERT_NE(card->rowView(8), nullptr);
  EXPECT_TRUE(card->rowView(8)->isVisible());

  key(Qt::Key_Return);
  EXPECT_EQ(last(), "act:Reply to Ana about <b>pricing</b>");
  key(Qt::Key_F);
  EXPECT_EQ(last(), "forgot:Reply to Ana about <b>pricing</b>");

  key(Qt::Key_V);
  CitationChip* chip = card->rowView(3)->chip();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return chip->popover() && chip->popover()->isVisible(); }, 3000));
  // Sent to the popover itself; Escape on the panel closes the whole card, as the end of this test
  // does.
  QTest::keyClick(chip->popover(), Qt::Key_Escape);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !chip->popover() || !chip->popover()->isVisible(); }, 3000));

  key(Qt::Key_C);
  QMenu* menu = card->rowView(3)->correctionsMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 3000));
  // Down marks the menu's first entry, which Return then triggers.
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return logged("correct:Reply to Ana about <b>pricing</b>:waiting:they_owe"); }, 3000));
  // The correction is logged before the row goes, since its learned tick shows first; the
  // selection moves on only afterwards.
  ASSERT_TRUE(QTest::qWaitFor([&] { return m.rows()[3].gone; }, 3000));
  EXPECT_EQ(m.selection(), 4);

  key(Qt::Key_S);
  EXPECT_EQ(last(), "snooze:Send the signed contract");
  EXPECT_EQ(card->undoLabel()->text(), "Snoozed to tomorrow \u00b7 Blue Harbor");
  EXPECT_TRUE(card->undoLine()->isVisible());
  key(Qt::Key_Z);
  EXPECT_EQ(last(), "undo");
  key(Qt::Key_Z, Qt::ControlModifier);
  // Counted, because the last line already read "undo" after the first press.
  EXPECT_EQ(std::count(log.begin(), log.end(), "undo"), 2);
  EXPECT_FALSE(card->undoLine()->isVisible());

  key(Qt::Key_D, Qt::ControlModifier);  // the letter counts, not the control code
  ASSERT_TRUE(QTest::qWaitFor([&] { return logged("done:" + std::string(600, 'w')); }, 3000));
  EXPECT_TRUE(card->undoLine()->isVisible());

  ASSERT_EQ(m.selection(), 6);
  key(Qt::Key_V);
  EXPECT_EQ(last(), "call:Ana sends the revised quote");
  key(Qt::Key_T);
  EXPECT_EQ(last(), "toggle");

  // The undo line goes 5 s after the last resolve.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !card->undoLine()->isVisible(); }, 8000));

  key(Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 5000));
}

TEST_F(HudCardOnDisplay, TheIslandHidesThreeSecondsAfterTheDoneBlock) {
  // A card of work rows only: the last dismiss reveals the done block, and the presenter
  // hides the card 3 s later.
  std::vector<std::string> local;
  auto sections = test::daySections(local);
  auto* work = new HudCard("Today", {sections[1]}, std::nullopt, "Friday, Dec 11", false);
  ASSERT_TRUE(presenter.showCard(*work, SurfaceRank::catchCard, 90, [] {}));
  QPointer<HudCard> shown(work);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer.ticker().isRunning(); }, 5000));
  // Down selects row 0, then each X dismisses the selected row and passes the selection on, so
  // three presses clear the section's three rows.
  key(Qt::Key_Down);
  key(Qt::Key_X);
  key(Qt::Key_X);
  key(Qt::Key_X);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->model().doneShown());
  // Drawn once the last row's collapse is.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown && shown->doneBlock()->isVisible(); }, 3000));
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->undoLine()->isVisible());
  EXPECT_EQ(drawer.hostedCard(), shown.data());
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 6000));
}

}  // namespace
}  // namespace lumo
