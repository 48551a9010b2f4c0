/*
 * Drives the presenter through its public entry points against a manual clock and recording
 * doubles for the drawer, the pill and the system log. A test presents its cards, plays the person
 * through the host (a key press, a click outside) and advances the clock, since timeouts and
 * waiting surfaces run from the timer queue. It then reads `hosted` for the card on screen,
 * `discarded` for the cards given back and `pending` for armed timers. The tests own their cards
 * and pass them by reference, so a card must leave the presenter before it is freed, except where
 * that very case is tested.
 */
#include "kit/ui-models/SurfacePresenter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "kit/base/Log.hpp"
#include "kit/ui-models/test/TestCards.hpp"

namespace lumo {
namespace {

using test::TestCard;
// Not finite, so no dismissal timer is armed. An interstitial is the exception: its ceiling turns
// this into 6 seconds.
constexpr double kForever = std::numeric_limits<double>::infinity();

// Member order matters here: the presenter holds references to the queue and the system log and a
// pointer to the host, so it comes last and is destroyed first.
class SurfacePresenterTest : public ::testing::Test {
 protected:
  SurfacePresenterTest() : presenter(timers, systemLog) {
    presenter.setHost(&host);
    presenter.setPillHost(&pills);
    // Reads `reason` at each call, so a test switches concealment on or off by assigning the
    // member, with no rewiring.
    presenter.setConcealmentCheck([this] { return reason; });
  }

  std::vector<std::string> logged;
  // Declared after `logged`, so the capture is destroyed before the vector its callback writes to.
  ScopedLogCapture capture{[this](const std::string& line) { logged.push_back(line); }};
  ManualTimerQueue timers;
  test::RecordingSystemLog systemLog;
  test::RecordingHost host;
  test::RecordingPills pills;
  // Empty means nothing is concealed, which is how each test starts.
  std::optional<SuppressConcealment::Reason> reason;
  SurfacePresenter presenter;
};

// A notice has rank 0: it replaces another notice because equal rank may present, and it is
// refused under ranks 1, 2 and 3.
TEST_F(SurfacePresenterTest, NoticesGiveWayToCardsOnly) {
  EXPECT_TRUE(presenter.show("first", 4));
  EXPECT_TRUE(presenter.show("second", 4));
  EXPECT_EQ(host.presents, 2);
  EXPECT_EQ(presenter.lastText(), "second");

  for (auto rank : {SurfaceRank::ambient, SurfaceRank::catchCard, SurfaceRank::decision}) {
    TestCard card;
    ASSERT_TRUE(presenter.showAuxCard(card, rank, kForever));
    // False rather than kept: nobody has claimed the card with `takeKeyboard`, so the notice does
    // not wait behind it.
    EXPECT_FALSE(presenter.show("notice", 4));
    EXPECT_EQ(host.hosted, &card);
    // The card is local to this round and must be off the host before it is destroyed.
    presenter.hide();
  }
}

TEST_F(SurfacePresenterTest, LowerRankRefusedOnlyWhileHosted) {
  TestCard catchCard, ambient, equal, late;
  ASSERT_TRUE(presenter.showAuxCard(catchCard, SurfaceRank::catchCard, 6));
  EXPECT_FALSE(presenter.showAuxCard(ambient, SurfaceRank::ambient, 6));
  // A refused card is handed back through the host, so its owner learns that it will not be shown.
  EXPECT_EQ(host.discarded, std::vector<PresentedSurface*>{&ambient});
  EXPECT_TRUE(presenter.showAuxCard(equal, SurfaceRank::catchCard, 6));
  EXPECT_EQ(host.hosted, &equal);

  timers.advance(6);  // the timer takes the card down but leaves the rank
  EXPECT_EQ(host.hosted, nullptr);
  EXPECT_EQ(presenter.currentPriority(), SurfaceRank::catchCard);
  // The rank left behind is 2 and a notice is 0, yet it is accepted, because rank only counts
  // while something is visible.
  EXPECT_TRUE(presenter.show("now a notice fits", 3));
  EXPECT_TRUE(presenter.showAuxCard(late, SurfaceRank::ambient, 3));
}

// A card the person holds outranks what Lumo raises meanwhile (a copied reply's notice, a
// broken check): that waits and shows once their card goes, highest rank first, the rest each
// in turn; a surface shown or waiting replaces the waiting ones it outranks or equals, as it
// would on screen.
TEST_F(SurfacePresenterTest, WhatAHeldCardRefusesWaitsForItToGo) {
  // Names the entry point that raises the surface, since a waiting surface has to come back
  // through that same one.
  enum class Kind { notice, aux, card, gate };
  struct Raised {
    Kind kind;
    std::string name;  // a notice's text
    SurfaceRank rank = SurfaceRank::toast;
  };
  struct Case {
    std::string name;
    SurfaceRank held;
    double heldSeconds;  // finite: the held card goes at its time, not by the person
    std::vector<Raised> raised;
    std::vector<std::string> shown;  // in order, each once the one before went
  };
  // Order decides what survives. Health (1) and then a notice (0) both wait, as the notice
  // outranks nothing; a notice followed by health leaves health alone, because 1 replaces 0.
  const std::vector<Case> cases = {
      {"a copied reply under the day card",
       SurfaceRank::decision,
       kForever,
       {{Kind::notice, "Copied instead"}},
       {"Copied instead"}},
      {"a broken check, then a notice",
       SurfaceRank::decision,
       kForever,
       {{Kind::aux, "health", SurfaceRank::ambient}, {Kind::notice, "Kept"}},
       {"health", "Kept"}},
      {"a notice the broken check after it replaces",
       SurfaceRank::decision,
       kForever,
       {{Kind::notice, "Kept"}, {Kind::aux, "health", SurfaceRank::ambient}},
       {"health"}},
      {"a progress notice the review answers",
       SurfaceRank::decision,
       kForever,
       {{Kind::notice, "Writing your reply"}, {Kind::gate, "review", SurfaceRank::catchCard}},
       {"review"}},
      {"a promise card under the day card",
       SurfaceRank::decision,
       kForever,
       {{Kind::card, "promise", SurfaceRank::catchCard}},
       {"promise"}},
      {"notices replace each other while they wait",
       SurfaceRank::decision,
       kForever,
       {{Kind::notice, "first"}, {Kind::notice, "second"}},
       {"second"}},
      {"under a summoned catch card that times out",
       SurfaceRank::catchCard,
       8,
       {{Kind::aux, "health", SurfaceRank::ambient}, {Kind::notice, "Kept"}},
       {"health", "Kept"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestCard held(1);
    ASSERT_TRUE(presenter.showCard(held, c.held, c.heldSeconds, [] {}));
    // This is what makes the card count as held by the person. Without it the presenter would
    // refuse the surfaces raised below instead of keeping them.
    presenter.takeKeyboard();
    // Owns the raised cards until the end of the case, because the presenter may still show them
    // after the held card has gone. Names must be unique within a case, or the second card would
    // free the first.
    std::map<std::string, std::unique_ptr<TestCard>> cards;
    for (const auto& r : c.raised) {
      TestCard* card = nullptr;
      if (r.kind != Kind::notice) card = (cards[r.name] = std::make_unique<TestCard>()).get();
      bool shown = true;
      switch (r.kind) {
        case Kind::notice:
          shown = presenter.show(r.name, 5);
          break;
        case Kind::aux:
          shown = presenter.showAuxCard(*card, r.rank, 45);
          break;
        case Kind::card:
          shown = presenter.showCard(*card, r.rank, 30, [] {});
          break;
        case Kind::gate:
          shown = presenter.showGateCard(*card, r.rank, 90, [] { return true; });
      }
      EXPECT_TRUE(shown) << r.name << ": kept to show, as its caller may count on";
      EXPECT_EQ(host.hosted, &held) << r.name;
    }
    // Counts what is left after replacement, not what was raised: "first" and "second" are two
    // notices, but only one waits. No case leaves more than two.
    EXPECT_EQ(presenter.waitingCount(), c.shown.size() > 1 ? 2u : 1u);

    // Both ways of losing the held card, its own timer and the person's click, have to release
    // what waits.
    if (std::isfinite(c.heldSeconds)) {
      timers.advance(c.heldSeconds);
    } else {
      host.clickOutside();
    }
    for (const auto& name : c.shown) {
      // Gives the queue one turn with no time passing. The next surface is presented from there,
      // not inside the click that closed the last one.
      timers.advance(0);
      if (cards.count(name)) {
        EXPECT_EQ(host.hosted, cards[name].get()) << name;
      } else {
        // A waiting notice has no card until it shows, so it is compared with the newest text card
        // the host holds.
        ASSERT_FALSE(host.textCards.empty());
        EXPECT_EQ(host.hosted, host.textCards.back().get()) << name;
        EXPECT_EQ(presenter.lastText(), name);
      }
      // The hold belonged to the earlier card. A surface that comes up by itself must not inherit
      // it, or it would start keeping others behind it.
      EXPECT_FALSE(host.heldByPerson()) << name << " was claimed for the person";
      host.clickOutside();
    }
    // One more turn after the last expected surface, so that a replaced one still in the list
    // would come up and fail the test.
    timers.advance(0);
    EXPECT_EQ(host.hosted, nullptr) << "a replaced surface came back";
    EXPECT_EQ(presenter.waitingCount(), 0u);
    // Every card kept was shown or given back to its owner, none left behind.
    for (const auto& [name, card] : cards) {
      const bool shown = std::find(c.shown.begin(), c.shown.end(), name) != c.shown.end();
      const bool freed = std::find(host.discarded.begin(), host.discarded.end(), card.get()) !=
                         host.discarded.end();
      // Exactly one of the two must be true: a card both shown and given back fails just like one
      // that is neither.
      EXPECT_NE(shown, freed) << name;
    }
    // The list holds raw pointers, and a card of the next case may be allocated at an address seen
    // in this one.
    host.discarded.clear();
  }
}

// Only a card the person holds keeps what it refuses: under a card Lumo put up by itself the
// rank rule stands (refused, nothing kept). A kept card its owner freed meanwhile is passed
// over, and the person's own answer shown as their card goes replaces the notice it outranks.
TEST_F(SurfacePresenterTest, OnlyAHeldCardKeepsWhatItRefuses) {
  TestCard pushed(1), aux;
  // Shown without `takeKeyboard`, so even a decision on screen keeps nothing waiting.
  ASSERT_TRUE(presenter.showCard(pushed, SurfaceRank::decision, kForever, [] {}));
  EXPECT_FALSE(presenter.show("lost under a pushed card", 5));
  EXPECT_FALSE(presenter.showAuxCard(aux, SurfaceRank::ambient, 45));
  EXPECT_EQ(presenter.waitingCount(), 0u);
  EXPECT_EQ(host.discarded, std::vector<PresentedSurface*>{&aux});
  host.discarded.clear();
  presenter.hide();
  timers.advance(0);
  EXPECT_EQ(host.hosted, nullptr);

  TestCard held(1), undo;
  ASSERT_TRUE(presenter.showCard(held, SurfaceRank::decision, kForever, [] {}));
  presenter.takeKeyboard();
  auto freed = std::make_unique<TestCard>();
  EXPECT_TRUE(presenter.showAuxCard(*freed, SurfaceRank::ambient, 45));
  EXPECT_TRUE(presenter.show("Copied instead", 5));
  TestCard place;
  // Refused although the card is held, and given back at once instead of joining the two surfaces
  // already waiting.
  presenter.showInterstitial(place, 6, false);  // of the moment: never kept
  EXPECT_EQ(host.discarded, std::vector<PresentedSurface*>{&place});
  // Frees a waiting card without telling the presenter, which must notice that it has gone before
  // touching it.
  freed.reset();
  host.clickOutside();
  host.folding = true;  // the drawer lets go of the keyboard only once it has folded away
  // The click has already taken the card down, but the waiting notice must hold back for as long
  // as the drawer reports folding.
  timers.advance(0.2);
  EXPECT_EQ(host.hosted, nullptr) << "shown while the drawer still folded away";
  host.folding = false;
  // Nothing but the clock prompts the presenter here, so it has to look again by itself once
  // folding ends.
  timers.advance(0.05);
  // The freed card ranked above this notice and would have come first; skipping it must not lose
  // the notice behind it.
  EXPECT_EQ(presenter.lastText(), "Copied instead");
  EXPECT_EQ(host.hosted, host.textCards.back().get());
  presenter.hide();

  ASSERT_TRUE(presenter.showCard(held, SurfaceRank::decision, kForever, [] {}));
  presenter.takeKeyboard();
  EXPECT_TRUE(presenter.show("Kept", 5));
  presenter.hide();  // the person's act takes the card down and answers with its undo card
  // Runs before the queue gets a turn, so the waiting notice has not come up yet. Rank 1 beats its
  // 0, and it is dropped instead of following the undo card.
  ASSERT_TRUE(presenter.showAuxCard(undo, SurfaceRank::ambient, 9));
  timers.advance(0);
  EXPECT_EQ(host.hosted, &undo);
  EXPECT_EQ(presenter.waitingCount(), 0u);
}

TEST_F(SurfacePresenterTest, DecisionTakesTheKeyboardWithoutTimer) {
  TestCard decision(2), timed;
  // Asks for 5 seconds, which a decision ignores: no timer is pending afterwards.
  ASSERT_TRUE(presenter.showCard(decision, SurfaceRank::decision, 5, [] {}));
  EXPECT_TRUE(host.keyable);
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_TRUE(host.press(KeyPress::returnKey()));
  EXPECT_EQ(decision.keys.size(), 1u);
  presenter.hide();

  ASSERT_TRUE(presenter.showCard(timed, SurfaceRank::catchCard, 6, [] {}));
  // A catch card shown through the same entry point keeps its timer and leaves the keyboard alone.
  EXPECT_FALSE(host.keyable);
  timers.advance(5.9);
  EXPECT_EQ(host.hosted, &timed);
  timers.advance(0.1);
  EXPECT_EQ(host.hosted, nullptr);
}

TEST_F(SurfacePresenterTest, ConcealedDecisionWaitsBehindThePill) {
  reason = SuppressConcealment::Reason::screenShare;
  TestCard decision(3);
  int reopened = 0;
  // False because the card is neither on screen nor waiting behind a held one; it is stashed, and
  // only the pill can bring it back.
  EXPECT_FALSE(presenter.showCard(decision, SurfaceRank::decision, kForever, [&] { ++reopened; }));
  EXPECT_EQ(host.presents, 0);
  EXPECT_TRUE(pills.shown);
  // The pill shows the number the card was built with, its unresolved rows.
  EXPECT_EQ(pills.count, 3);
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(),
            "lumo ⟫ privacy: concealed a card (screen is being shared) — nothing rendered");

  pills.click();
  pills.click();  // a second click finds nothing stashed
  EXPECT_EQ(reopened, 1);
  EXPECT_FALSE(pills.shown);
  EXPECT_FALSE(presenter.hasStash());

  TestCard none(0);
  EXPECT_FALSE(presenter.showCard(none, SurfaceRank::decision, kForever, [] {}));
  EXPECT_EQ(pills.count, 0);
}

TEST_F(SurfacePresenterTest, ConcealedSurfacesRenderNothing) {
  reason = SuppressConcealment::Reason::sealedSpace;
  TestCard catchCard, aux;
  // Only a decision is stashed. A concealed catch card is dropped and no pill appears.
  EXPECT_FALSE(presenter.showCard(catchCard, SurfaceRank::catchCard, 6, [] {}));
  EXPECT_FALSE(pills.shown);
  // Concealment does not change the answer for notices and aux cards: rank let them through, so
  // the result is true although nothing is drawn.
  EXPECT_TRUE(presenter.show("hello", 4));
  EXPECT_TRUE(presenter.showAuxCard(aux, SurfaceRank::ambient, 6));
  EXPECT_EQ(host.presents, 0);
  EXPECT_EQ(presenter.currentPriority(), SurfaceRank::ambient);  // the raised rank stays

  reason.reset();
  ASSERT_TRUE(presenter.show("earlier", 10));
  TestCard more;
  reason = SuppressConcealment::Reason::privateWindow;
  // Concealed, so the earlier notice stays hosted, yet the current rank still rises from 0 to 1.
  // The next notice then meets a visible surface and a rank of 1, and is refused.
  EXPECT_TRUE(presenter.showAuxCard(more, SurfaceRank::ambient, 6));
  EXPECT_FALSE(presenter.show("refused while the earlier notice is hosted", 3));
}

TEST_F(SurfacePresenterTest, ResolvedCardRevealsDoneAndHidesLater) {
  TestCard card(1);
  int previousResizes = 0;
  // Set before the card is presented, because the presenter wraps the existing callback and must
  // still call it.
  card.onResize = [&] { ++previousResizes; };
  ASSERT_TRUE(presenter.showCard(card, SurfaceRank::catchCard, kForever, [] {}));
  card.onResize();
  EXPECT_EQ(previousResizes, 1);
  EXPECT_EQ(host.refits, 1);
  EXPECT_EQ(card.doneReveals, 0);

  // With no rows left, the next resize counts as resolution: it reveals the done block and starts
  // a 3 second wait before hiding.
  card.unresolved = 0;
  card.onResize();
  EXPECT_EQ(card.doneReveals, 1);
  // One refit from the first resize plus two from this one.
  EXPECT_EQ(host.refits, 3);  // before and after the done block
  timers.advance(2.9);
  EXPECT_EQ(host.hosted, &card);
  timers.advance(0.1);
  EXPECT_EQ(host.hosted, nullptr);
}

TEST_F(SurfacePresenterTest, AfterResolutionCheckSparesOthers) {
  // The card got a row back: the island stays.
  TestCard reopened(0);
  ASSERT_TRUE(presenter.showCard(reopened, SurfaceRank::catchCard, kForever, [] {}));
  // Already at zero rows, so this resize starts the delayed hide that the next line should call
  // off.
  reopened.onResize();
  reopened.unresolved = 1;
  timers.advance(3);
  EXPECT_EQ(host.hosted, &reopened);
  presenter.hide();

  // A newer card replaced it: the newer card stays.
  TestCard old(0), newer(1);
  ASSERT_TRUE(presenter.showCard(old, SurfaceRank::catchCard, kForever, [] {}));
  old.onResize();
  ASSERT_TRUE(presenter.showCard(newer, SurfaceRank::catchCard, kForever, [] {}));
  // The old card's check falls due while another card is hosted, so it must compare the hosted
  // card with its own before hiding anything.
  timers.advance(3);
  EXPECT_EQ(host.hosted, &newer);

  // The card is gone before its check runs.
  auto gone = std::make_unique<TestCard>(0);
  ASSERT_TRUE(presenter.showCard(*gone, SurfaceRank::catchCard, kForever, [] {}));
  gone->onResize();
  // Detached by hand, so that the host is not left pointing at freed memory and the presenter gets
  // no notice.
  host.hosted = nullptr;
  gone.reset();
  const int dismissals = host.dismissals;
  // The pending check must find out that its card is gone without dereferencing it, and must
  // dismiss nothing.
  timers.advance(3);
  EXPECT_EQ(host.dismissals, dismissals);
}

TEST_F(SurfacePresenterTest, InterstitialTimes) {
  struct Case {
    double seconds;
    bool summoned;
    double lasts;
  };
  const double nan = std::nan("");
  // Unsummoned requests are clamped: 10 becomes 6, -1 becomes 0, infinity and NaN become 6, and
  // 4.5 stays. A summoned card lasts 30 whatever is asked, here 2.
  for (const Case& c : {Case{10, false, 6}, Case{-1, false, 0}, Case{kForever, false, 6},
                        Case{nan, false, 6}, Case{4.5, false, 4.5}, Case{2, true, 30}}) {
    TestCard card;
    presenter.showInterstitial(card, c.seconds, c.summoned);
    ASSERT_EQ(host.hosted, &card) << c.seconds;
    EXPECT_EQ(host.keyable, c.summoned) << c.seconds;
    // Stops just short of the limit, and the next step passes it. In the row that lasts 0 this
    // step is -0.01 and the card is expected to be down already.
    timers.advance(c.lasts - 0.01);
    EXPECT_EQ(host.hosted != nullptr, c.lasts > 0.01) << c.seconds;
    timers.advance(0.02);
    EXPECT_EQ(host.hosted, nullptr) << c.seconds;
  }
  TestCard card;
  presenter.showInterstitial(card, 3, true);
  // A summoned interstitial has the keyboard: Return runs the card's action, a plain letter passes
  // through unhandled, and Escape closes it.
  EXPECT_TRUE(host.press(KeyPress::returnKey()));
  EXPECT_EQ(card.ctaRuns, 1);
  EXPECT_FALSE(host.press({KeyPress::Key::other, "a"}));
  EXPECT_TRUE(host.press(KeyPress::escape()));
  EXPECT_EQ(host.hosted, nullptr);
}

TEST_F(SurfacePresenterTest, GateCardAnswersReturnAndEscape) {
  TestCard gate;
  bool answer = false;
  ASSERT_TRUE(presenter.showGateCard(gate, SurfaceRank::catchCard, 90, [&] { return answer; }));
  EXPECT_TRUE(host.keyable);
  // The host is told what `onEnter` answered, so a handler that declines lets Return pass on.
  EXPECT_FALSE(host.press(KeyPress::returnKey()));
  answer = true;
  EXPECT_TRUE(host.press(KeyPress::returnKey()));
  EXPECT_TRUE(host.press(KeyPress::escape()));
  EXPECT_EQ(host.hosted, nullptr);
}

// An aux card answers its own keys (Return on its primary button) before Escape closes it.
TEST_F(SurfacePresenterTest, AuxCardHearsItsKeysBeforeEscapeCloses) {
  TestCard aux;
  aux.consumeKeys = false;
  ASSERT_TRUE(presenter.showAuxCard(aux, SurfaceRank::ambient, kForever));
  EXPECT_FALSE(host.press(KeyPress::returnKey()));
  aux.consumeKeys = true;
  EXPECT_TRUE(host.press(KeyPress::returnKey()));
  // The card hears both presses, including the one it declined; declining only changes what the
  // host is told.
  ASSERT_EQ(aux.keys.size(), 2u);
  EXPECT_EQ(aux.keys.back(), KeyPress::returnKey());
  aux.consumeKeys = false;
  // The card is offered Escape first and declines it, so the presenter's own handling closes it.
  EXPECT_TRUE(host.press(KeyPress::escape()));
  EXPECT_EQ(host.hosted, nullptr);
}

// The menu key on any card the person holds opens the app's menu, unless the card takes the
// key itself; with no menu wired it passes on like any key the card leaves.
TEST_F(SurfacePresenterTest, TheMenuKeyOpensTheMenuFromEveryKindOfCard) {
  const KeyPress menu{KeyPress::Key::menu, "", KeyPress::none};
  int opened = 0;
  presenter.onMenuKey = [&opened] { ++opened; };
  TestCard aux, decision, gate;
  aux.consumeKeys = decision.consumeKeys = false;
  // The ranks run 1, 3, 3, so each card may replace the one before without a `hide` in between.
  ASSERT_TRUE(presenter.showAuxCard(aux, SurfaceRank::ambient, kForever));
  EXPECT_TRUE(host.press(menu));
  ASSERT_TRUE(presenter.showCard(decision, SurfaceRank::decision, kForever, {}));
  EXPECT_TRUE(host.press(menu));
  ASSERT_TRUE(presenter.showGateCard(gate, SurfaceRank::decision, 90, [] { return false; }));
  EXPECT_TRUE(host.press(menu));
  presenter.hide();
  ASSERT_TRUE(presenter.show("a notice", 4));
  EXPECT_EQ(opened, 3);
  EXPECT_TRUE(host.press(menu)) << "a notice";
  EXPECT_EQ(opened, 4);
  decision.consumeKeys = true;  // a card that uses the key keeps it
  ASSERT_TRUE(presenter.showCard(decision, SurfaceRank::decision, kForever, {}));
  // Still true, but because the card took the key; the menu count stays at 4.
  EXPECT_TRUE(host.press(menu));
  EXPECT_EQ(opened, 4);
  presenter.onMenuKey = nullptr;
  decision.consumeKeys = false;
  EXPECT_FALSE(host.press(menu));
}

TEST_F(SurfacePresenterTest, TimersCancelledAndNeverArmedForBadSeconds) {
  TestCard card;
  ASSERT_TRUE(presenter.show("x", 5));
  presenter.hide();
  EXPECT_EQ(timers.pending(), 0u);
  ASSERT_TRUE(presenter.show("x", 5));
  // Presenting a view with no time limit must also cancel the timer of the notice it replaces, or
  // that timer would take the view down.
  presenter.showView(card, kForever, false);
  EXPECT_EQ(timers.pending(), 0u);
  // Minus infinity belongs here and not with the negative times below: it is not finite, so it
  // arms nothing.
  for (double bad : {std::nan(""), kForever, -kForever}) {
    ASSERT_TRUE(presenter.show("x", bad));
    EXPECT_EQ(timers.pending(), 0u) << bad;
  }
  ASSERT_TRUE(presenter.show("x", -1));  // a negative time dismisses at the next turn
  timers.advance(0);
  EXPECT_EQ(host.hosted, nullptr);
}

TEST_F(SurfacePresenterTest, HandlersMayReplaceThemselves) {
  TestCard next;
  // The handler replaces the presenter's key handler while it is itself running, so the running
  // closure has to outlive its own replacement.
  ASSERT_TRUE(presenter.showGateCard(next, SurfaceRank::catchCard, kForever, [&] {
    presenter.hide();
    presenter.show("replaced inside the handler", 3);
    return true;
  }));
  EXPECT_TRUE(host.press(KeyPress::returnKey()));
  EXPECT_EQ(presenter.lastText(), "replaced inside the handler");
  // Goes to the notice's handler, which shows that the new one was not overwritten when the old
  // one returned.
  EXPECT_TRUE(host.press(KeyPress::escape()));
  EXPECT_EQ(host.hosted, nullptr);

  TestCard card;
  ASSERT_TRUE(presenter.showCard(card, SurfaceRank::catchCard, kForever, [] {}));
  // Installed by `showCard`. Closing this way clears the rank too, whereas a timeout leaves it in
  // place.
  card.onDismiss();
  EXPECT_EQ(host.hosted, nullptr);
  EXPECT_FALSE(presenter.currentPriority());
}

TEST_F(SurfacePresenterTest, NoHostRendersNothingAndSaysSo) {
  presenter.setHost(nullptr);
  // True because rank allowed it; a missing host shows up in the logs, not in the answer.
  EXPECT_TRUE(presenter.show("x", 3));
  presenter.takeKeyboard();
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(logged[0],
            "lumo ⟫ island: ERROR — no notchHost wired (stagePresent(_:wantsKeyboard:seconds:)); "
            "nothing rendered");
  EXPECT_EQ(logged[1],
            "lumo ⟫ island: ERROR — no notchHost wired (takeKeyboard()); nothing "
            "rendered");
  EXPECT_EQ(systemLog.errors.size(), 2u);
  // No timer is armed for a notice that never reached a host.
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(SurfacePresenterTest, PillWithdrawnWhileConcealedComesBack) {
  reason = SuppressConcealment::Reason::screenShare;
  TestCard decision(2);
  presenter.showCard(decision, SurfaceRank::decision, kForever, [] {});
  // Hides only the pill. The stash and its count remain, which is how `restorePill` can show 2
  // again.
  presenter.withdrawPill();
  EXPECT_FALSE(pills.shown);
  presenter.restorePill();
  EXPECT_TRUE(pills.shown);
  EXPECT_EQ(pills.count, 2);

  pills.hasScreen = false;  // no screen: no pill, the stash stays
  TestCard again(4);
  // The newer decision replaces the stashed one, so the count is 4 and not 2 + 4.
  presenter.showCard(again, SurfaceRank::decision, kForever, [] {});
  EXPECT_FALSE(pills.shown);
  EXPECT_TRUE(presenter.hasStash());
  EXPECT_EQ(presenter.stashedCount(), 4);
}

TEST_F(SurfacePresenterTest, PresenterGoneLeavesClosuresHarmless) {
  // A presenter of its own, so it can be destroyed while the fixture's host, queue and card still
  // hold its closures.
  auto owned = std::make_unique<SurfacePresenter>(timers, systemLog);
  owned->setHost(&host);
  TestCard card;
  owned->showCard(card, SurfaceRank::catchCard, 4, [] {});
  owned.reset();
  // The closures reach the presenter through a weak pointer, so once it has expired a key is
  // simply reported as not handled.
  EXPECT_FALSE(host.press(KeyPress::escape()));
  host.clickOutside();
  card.onResize();
  // Well past the card's 4 seconds, so a dismissal that still acted would show.
  timers.advance(10);
  EXPECT_EQ(host.hosted, &card);  // nothing reached a presenter that is gone
}

}  // namespace
}  // namespace lumo
