// Only the person moves the keyboard. They summon a card and hold it; Lumo then puts up a card
// of its own over it (a call's notes, a finished run's replay, a dry run, a health alert, the
// listening card, a draft that took the model a while). Their next Return, D and letters must
// press nothing on the new card: the keyboard goes back to the window they came from before the
// new card's keys are live, and the letters land in their field. A click on such a card, or the
// summon key over it, then gives it the keyboard; a field opened for editing there takes keys.
// Driven with XTest on the test display, the cards put up as the app puts them up.
// The kit's drafting headers before Qt's: Qt's `signals` macro breaks their parameter names.
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/DraftingHost.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.hpp"
#include "app/cards/CallSummaryCard.hpp"
#include "app/cards/ClickView.hpp"
#include "app/cards/HudCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/PillButton.hpp"
#include "app/testing/LateReview.hpp"
#include "app/testing/PreviewLaunch.hpp"
#include "app/testing/Probe.hpp"

namespace lumo {
namespace {

using test::Probe;

bool xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }

// Every press a control of `card` makes, by name, while the listener lives.
struct Presses {
  QObject listener;
  std::vector<QString> names;
  void watch(QWidget& card) {
    for (auto* click : card.findChildren<ClickView*>()) {
      const QString name = click->accessibleName();
      QObject::connect(click, &ClickView::acted, &listener,
                       [this, name] { names.push_back(name); });
    }
    for (auto* pill : card.findChildren<PillButton*>()) {
      const QString name = pill->title();
      QObject::connect(pill, &PillButton::acted, &listener,
                       [this, name] { names.push_back(name); });
    }
  }
};

class HeldCardTest : public test::PreviewLaunch {
 protected:
  void SetUp() override {
    test::PreviewLaunch::SetUp();
    if (IsSkipped()) return;
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
  }
  // A fresh delegate for each case, as a fresh launch.
  AppDelegate& relaunch(const std::string& name) {
    if (delegate_) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !AppDelegate::keyringBusy(); }, 20000));
      delegate_.reset();
    }
    AppDelegate& app = launch(name);
    drawer().setRenderOffscreen(false);
    return app;
  }
  NotchPanel& panel() { return drawer().panel(); }
  // The person summons `preview`'s card: it is up and holds the keyboard.
  bool summon(AppDelegate& app, const std::string& preview) {
    app.dispatchPreview(preview);
    if (!QTest::qWaitFor([&] { return drawer().hostedCard() != nullptr; }, 5000)) return false;
    app.island()->presenter().takeKeyboard();
    return QTest::qWaitFor([&] { return panelHasKeyboard(); }, 10000) &&
           QTest::qWaitFor([&] { return !drawer().ticker().isRunning(); }, 5000);
  }
  // The X server's focus, not Qt's word for it: Qt names a window it has just lost still
  // active for a moment (it waits for a focus-in to follow), and on a loaded machine that
  // moment outlasted a card's arrival and a click.
  static bool hasKeyboard(unsigned long long window) {
    QProcess focus;
    focus.start("xdotool", {"getwindowfocus", "-f"});
    return focus.waitForFinished(10000) &&
           focus.readAllStandardOutput().trimmed().toULongLong() == window;
  }
  static bool probeHasKeyboard(const Probe& probe) { return hasKeyboard(probe.window()); }
  bool panelHasKeyboard() { return panel().isActiveWindow() && hasKeyboard(panel().winId()); }
};

// Each kind of card the app puts up by itself, over a card the person summoned of a rank it
// replaces.
TEST_F(HeldCardTest, ACardPutUpOverTheSummonedOneTakesNoKeyAndTheLettersLandInTheField) {
  struct Push {
    std::string held, pushed;
    bool waits = false;  // it ranks below the held card: shown once the person closes that
  };
  const std::vector<Push> pushes = {
      {"full", "call-summary-type"},  // the call's notes, as the call's end puts them up
      {"full", "executor-replay"},    // a background runbook ended
      {"full", "executor-dryrun"},   {"week", "health"},  // a check that just broke
      {"full", "health", true},  // the same, under the day card's decisions
      {"week", "call-live"}      // the listening card at a call's start
  };
  const std::string typed = "dsx notes";
  for (const auto& push : pushes) {
    SCOPED_TRACE(push.held + " then " + push.pushed);
    AppDelegate& app = relaunch(push.held);
    Probe probe({"--title", QString::fromStdString("Held card " + push.pushed), "--edit", "",
                 "--focus-edit"});
    ASSERT_TRUE(probe.ok());
    probe.activate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probeHasKeyboard(probe); }, 10000));
    ASSERT_TRUE(summon(app, push.held)) << "the summoned card never held the keyboard";
    PresentedSurface* held = drawer().hostedCard();

    app.dispatchPreview(push.pushed);
    if (push.waits) {
      // Kept behind the card the person holds, which keeps the keyboard until they close it.
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return app.island()->presenter().waitingCount() == 1; }, 5000))
          << "the card was dropped under the summoned one";
      EXPECT_EQ(drawer().hostedCard(), held);
      EXPECT_TRUE(panel().isActiveWindow()) << "the held card lost the keyboard";
      ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "Escape"}));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return drawer().hostedCard() != held && drawer().hostedCard() != nullptr; }, 5000))
        << "the card did not come over the summoned one";
    auto* pushed = dynamic_cast<IslandCard*>(drawer().hostedCard());
    ASSERT_NE(pushed, nullptr);
    Presses presses;
    presses.watch(*pushed);
    const int refusedBefore = drawer().keysRefused();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probeHasKeyboard(probe); }, 10000))
        << "the keyboard did not go back to the field's window";

    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "Return"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", QString::fromStdString(typed)}));
    QTest::qWaitFor([&] { return probe.fieldText() == typed; }, 5000);
    const std::string landed = probe.fieldText().value_or("");
    std::printf("lumo \u27eb %s over a summoned %s: %zu keys acted, %ld of %zu characters lost\n",
                push.pushed.c_str(), push.held.c_str(), presses.names.size(),
                std::max(0L, long(typed.size()) - long(landed.size())), typed.size());
    EXPECT_EQ(landed, typed) << "letters typed after the card came did not reach the field";
    EXPECT_TRUE(presses.names.empty())
        << "a key pressed \"" << presses.names.front().toStdString() << "\" on the new card";
    EXPECT_EQ(drawer().hostedCard(), pushed) << "a key dismissed or replaced the new card";
    EXPECT_TRUE(probeHasKeyboard(probe)) << "the new card holds the keyboard";
    EXPECT_EQ(drawer().keysRefused(), refusedBefore) << "keys reached the card and were dropped";
    EXPECT_FALSE(drawer().heldByPerson());
  }
}

// A card Lumo put up by itself is the person's once they click it or press the summon key
// over it: it takes the keyboard, and its keys work there. Each kind that comes without the
// keyboard: a health card, the call's notes, the listening card and the insert's undo card.
TEST_F(HeldCardTest, AClickOrTheSummonKeyGivesAPushedCardTheKeyboard) {
  struct Kind {
    std::string name;
    std::function<void(AppDelegate&)> push;
  };
  const auto preview = [](const std::string& name) {
    return [name](AppDelegate& app) { app.dispatchPreview(name); };
  };
  const std::vector<Kind> kinds = {
      {"health", preview("health")},
      {"call summary", preview("call-summary-type")},
      {"listening card", preview("call-live")},
      {"undo card",
       [](AppDelegate& app) {
         app.drafting().host.showUndoCard("Typed your reply into Notes", 30, [] {});
       }},
  };
  int unreachable = 0;
  AppDelegate& app = relaunch("week");
  for (const auto& kind : kinds) {
    for (const bool click : {true, false}) {
      SCOPED_TRACE(kind.name + (click ? ", a click" : ", the summon key"));
      Probe probe(
          {"--title", QString::fromStdString("Pushed " + kind.name), "--edit", "", "--focus-edit"});
      ASSERT_TRUE(probe.ok());
      probe.activate();
      ASSERT_TRUE(QTest::qWaitFor([&] { return probeHasKeyboard(probe); }, 10000));
      kind.push(app);
      ASSERT_TRUE(QTest::qWaitFor([&] { return drawer().isPresented(); }, 5000));
      auto* card = dynamic_cast<IslandCard*>(drawer().hostedCard());
      ASSERT_NE(card, nullptr);
      EXPECT_TRUE(drawer().holdsPushedCard());
      QTest::qWait(300);
      EXPECT_TRUE(probeHasKeyboard(probe)) << "the pushed card took the keyboard as it came";
      if (click) {
        // On the card's own ground, away from its controls. No --sync: it waits for the
        // pointer to move, and the previous card of the same width left it there already.
        const QPoint at = card->mapToGlobal(QPoint(card->width() / 2, 6));
        ASSERT_TRUE(
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
      } else {
        app.summonFromCommand();
      }
      const bool reached = QTest::qWaitFor([&] { return panelHasKeyboard(); }, 10000);
      unreachable += reached ? 0 : 1;
      ASSERT_TRUE(reached) << "the pushed card did not take the keyboard";
      EXPECT_EQ(drawer().hostedCard(), card) << "the pushed card was replaced";
      EXPECT_TRUE(drawer().heldByPerson());
      // Its keys are live now: Esc closes it and the keyboard goes back to the field.
      ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "Escape"}));
      ASSERT_TRUE(QTest::qWaitFor([&] { return drawer().hostedCard() == nullptr; }, 5000));
      EXPECT_TRUE(QTest::qWaitFor([&] { return probeHasKeyboard(probe); }, 10000))
          << "the keyboard did not go back to the field";
    }
  }
  std::printf("lumo \u27eb pushed cards no click or summon key reaches: %d of %zu\n", unreachable,
              kinds.size() * 2);
}

// "Edit" on the call's notes put up by themselves: the click gives the card the keyboard, so
// what the person then types goes into the draft, not into the window in front.
TEST_F(HeldCardTest, EditOnAPushedCallSummaryTypesIntoTheDraft) {
  AppDelegate& app = relaunch("call-summary-type");
  Probe probe({"--title", "Chat window", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  probe.activate();
  ASSERT_TRUE(QTest::qWaitFor([&] { return probeHasKeyboard(probe); }, 10000));
  app.dispatchPreview("call-summary-type");
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer().isPresented(); }, 5000));
  auto* card = dynamic_cast<CallSummaryCard*>(drawer().hostedCard());
  ASSERT_NE(card, nullptr);
  PillButton* edit = nullptr;
  for (auto* b : card->findChildren<PillButton*>())
    if (b->title() == "Edit" && b->isVisible()) edit = b;
  ASSERT_NE(edit, nullptr) << "no Edit control on the call's notes";
  const QPoint at = edit->mapToGlobal(edit->rect().center());
  // No --sync: with the pointer already there from an earlier test it waits out 15 s.
  ASSERT_TRUE(
      xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, 10000))
      << "the click left the card without the keyboard";
  QPlainTextEdit* draft = card->draftView();
  ASSERT_NE(draft, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return draft->hasFocus(); }, 5000));
  ASSERT_TRUE(xdotool({"type", "--delay", "40", "zq"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return draft->toPlainText().contains("zq"); }, 5000))
      << draft->toPlainText().toStdString();
  EXPECT_EQ(probe.fieldText().value_or(""), "") << "the words went to the window in front";
}

// The draft the person asked for comes after the model's delay: over the card they still
// hold, or into the empty drawer once they sent their card away and went back to their letter.
// Either way the review shows without the keyboard, and Return and letters typed meanwhile stay
// in the letter; nothing is typed for them.
TEST_F(HeldCardTest, AReviewThatComesAfterTheModelTakesNoKeys) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "over the summoned card" : "into the empty drawer");
    AppDelegate& app = relaunch("week");
    Probe probe({"--title", "Letter to Quillmar", "--edit", "", "--focus-edit"});
    ASSERT_TRUE(probe.ok());
    probe.activate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probeHasKeyboard(probe); }, 10000));
    ASSERT_TRUE(summon(app, "week"));
    if (!held) {
      ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "Escape"}));
      ASSERT_TRUE(QTest::qWaitFor([&] { return drawer().hostedCard() == nullptr; }, 5000));
      ASSERT_TRUE(QTest::qWaitFor([&] { return probeHasKeyboard(probe); }, 10000));
    }
    // What the flow does when the model's answer is in.
    int typedForThem = 0, cancelled = 0;
    ASSERT_TRUE(app.drafting().host.showReviewCard(
        test::LateReview::kDraft, "Quillmar", {}, 45,
        [&typedForThem](const std::string&) { ++typedForThem; }, [&cancelled] { ++cancelled; }));
    auto* review = dynamic_cast<IslandCard*>(drawer().hostedCard());
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probeHasKeyboard(probe); }, 10000))
        << "the review kept the keyboard";
    const std::string typed = test::LateReview::kLetters;
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "Return"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", QString::fromStdString(typed)}));
    QTest::qWaitFor([&] { return probe.fieldText() == typed; }, 5000);
    EXPECT_EQ(probe.fieldText().value_or(""), typed);
    EXPECT_EQ(typedForThem, 0) << "Return typed the unread draft";
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(drawer().hostedCard(), review);
    EXPECT_TRUE(probeHasKeyboard(probe)) << "the review holds the keyboard";
  }
}

}  // namespace
}  // namespace lumo
