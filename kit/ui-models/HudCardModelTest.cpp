#include "kit/ui-models/HudCardModel.hpp"

#include <gtest/gtest.h>
#include "kit/obligations/ProactiveEngine.hpp"

namespace lumo {
namespace {

KeyPress letter(const char* text, unsigned modifiers = KeyPress::none) {
  return {KeyPress::Key::other, text, modifiers};
}
KeyPress key(KeyPress::Key k) { return {k, "", KeyPress::none}; }

BriefItem item(const std::string& space, const std::string& description) {
  BriefItem it;
  it.space = space;
  it.description = description;
  it.company = space == "acme" ? "Acme" : "Blue Harbor";
  it.body = attributedBody(description);
  return it;
}

// A card with a proposals section of `proposals` items and a work section of `work` items;
// every section action is recorded as "<what>:<description>".
struct Fixture {
  ManualTimerQueue timers;
  std::vector<std::string> log;
  std::unique_ptr<HudCardModel> card;
  int resizes = 0;

  CardSection::ItemAction record(const std::string& what) {
    return [this, what](const BriefItem& i) { log.push_back(what + ":" + i.description); };
  }

  void build(int proposals, int work, bool withExtras = true) {
    CardSection review;
    review.label = "Is this real?";
    review.isDecision = true;
    for (int i = 0; i < proposals; ++i)
      review.items.push_back(item("acme", "p" + std::to_string(i)));
    review.onPrimary = record("keep");
    review.primaryVerb = "Kept";
    review.onDismiss = record("reject");
    review.dismissVerb = "Not real";

    CardSection today;
    today.label = "Today";
    for (int i = 0; i < work; ++i) today.items.push_back(item("acme", "w" + std::to_string(i)));
    today.onPrimary = record("done");
    today.primaryVerb = "Done";
    today.onDismiss = record("dismiss");
    today.dismissVerb = "Dismissed";
    if (withExtras) {
      today.onSnooze = record("snooze");
      today.onAct = record("act");
      today.onForgotten = record("forgot");
      today.onCorrect = [this](const BriefItem& i, const CorrectionVerb& v) {
        log.push_back("correct:" + i.description + ":" + v.learnedTick());
      };
      today.refileTargets = [](const BriefItem&) {
        return std::vector<RefileTarget>{{"blue", "Blue Harbor"}};
      };
    }
    card = std::make_unique<HudCardModel>("Good evening", std::vector<CardSection>{review, today},
                                          "footer", "Friday, Dec 11", false, timers);
    card->onResize = [this] { ++resizes; };
    card->onUndo = [this] { log.push_back("undo"); };
    card->onDismiss = [this] { log.push_back("close"); };
  }
  std::string last() const { return log.empty() ? "" : log.back(); }
};

TEST(HudCardModel, EmptySectionsDrawNothingAndDoneStateOpensDone) {
  ManualTimerQueue timers;
  CardSection empty;
  empty.label = "Nothing here";
  HudCardModel card("Title", {empty}, std::nullopt, std::nullopt, false, timers);
  EXPECT_TRUE(card.blocks().empty());
  EXPECT_FALSE(card.hasDecisions());
  HudCardModel done("Title", {empty}, std::nullopt, std::nullopt, true, timers);
  EXPECT_TRUE(done.doneShown());
}

TEST(HudCardModel, DecisionSectionShowsThreeAndExpandsInPlace) {
  Fixture f;
  f.build(4, 2);
  EXPECT_TRUE(f.card->hasDecisions());
  using K = HudCardModel::Block::Kind;
  std::vector<K> kinds;
  for (const auto& b : f.card->blocks()) kinds.push_back(b.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::header, K::row, K::row, K::row, K::more, K::header, K::row,
                                   K::row}));
  EXPECT_EQ(f.card->blocks()[4].count, 1u);
  // "m" opens the first closed more-row; the new row sits where the more-row was but comes
  // last in keyboard order.
  EXPECT_TRUE(f.card->handleKey(letter("m")));
  EXPECT_EQ(f.card->blocks()[4].kind, K::row);
  EXPECT_EQ(f.card->blocks()[4].row, 5u);
  EXPECT_EQ(f.card->rows()[5].item.description, "p3");
  EXPECT_FALSE(f.card->handleKey(letter("m")));
  f.card->handleKey(key(KeyPress::Key::up));
  EXPECT_EQ(f.card->selection(), 5);
}

TEST(HudCardModel, ArrowsMoveOverLiveRowsAndClamp) {
  Fixture f;
  f.build(0, 3);
  EXPECT_EQ(f.card->selection(), -1);
  f.card->handleKey(key(KeyPress::Key::up));
  EXPECT_EQ(f.card->selection(), 2);
  f.card->handleKey(key(KeyPress::Key::down));
  EXPECT_EQ(f.card->selection(), 2);
  f.card->move(-1);
  f.card->move(-1);
  f.card->move(-1);
  EXPECT_EQ(f.card->selection(), 0);
  EXPECT_TRUE(f.card->rows()[0].selected);
  EXPECT_FALSE(f.card->rows()[2].selected);
}

// One cursor: a row whose control the keyboard reached is the selected row, and the keys
// then act on it, whatever the arrows chose before.
TEST(HudCardModel, ARowReachedByTabIsTheRowTheKeysActOn) {
  Fixture f;
  f.build(0, 3);
  f.card->handleKey(key(KeyPress::Key::down));
  EXPECT_TRUE(f.card->select(2));
  EXPECT_EQ(f.card->selection(), 2);
  EXPECT_FALSE(f.card->rows()[0].selected);
  EXPECT_TRUE(f.card->rows()[2].selected);
  f.card->handleKey(KeyPress::returnKey());
  EXPECT_EQ(f.last(), "act:w2");
  f.card->handleKey(key(KeyPress::Key::up));
  EXPECT_EQ(f.card->selection(), 1);
  f.card->handleKey(letter("x"));
  EXPECT_EQ(f.last(), "dismiss:w1");
  // A resolved row (or one past the end) takes no selection.
  EXPECT_FALSE(f.card->select(1));
  EXPECT_FALSE(f.card->select(7));
  EXPECT_NE(f.card->selection(), 1);
}

// The hint says, for the selected row's kind, what its letters do; the letters do that.
TEST(HudCardModel, TheKeyHintSaysWhatTheLettersDoOnTheSelectedRow) {
  Fixture f;
  f.build(1, 1);
  EXPECT_EQ(f.card->keyHint(), "");
  f.card->select(0);
  EXPECT_EQ(f.card->keyHint(), "D keep \u00b7 X not real \u00b7 Z undo");
  f.card->select(1);
  EXPECT_EQ(f.card->keyHint(), "D done \u00b7 S tomorrow \u00b7 X dismiss \u00b7 Z undo");
  Fixture plain;
  plain.build(0, 1, /*withExtras=*/false);
  plain.card->select(0);
  EXPECT_EQ(plain.card->keyHint(), "D done \u00b7 X dismiss \u00b7 Z undo");
  // On a proposal S is no key: it does nothing, and the hint does not name it.
  f.card->select(0);
  f.card->handleKey(letter("s"));
  EXPECT_TRUE(f.log.empty());
  f.card->handleKey(letter("x"));
  EXPECT_EQ(f.last(), "reject:p0");
}

TEST(HudCardModel, ReturnActsOnTheOnlyOrSelectedRowElseToggles) {
  Fixture f;
  f.build(0, 2);
  int toggles = 0;
  f.card->onToggleReceipt = [&] { ++toggles; };
  EXPECT_TRUE(f.card->handleKey(KeyPress::returnKey()));
  EXPECT_EQ(toggles, 1);
  f.card->handleKey(key(KeyPress::Key::down));
  f.card->handleKey(KeyPress::returnKey());
  EXPECT_EQ(f.last(), "act:w0");
  f.card->dismiss(0);
  f.card->dismiss(1);
  f.card->handleKey(KeyPress::returnKey());
  EXPECT_EQ(toggles, 2);

  Fixture one;
  one.build(0, 1);
  one.card->handleKey(KeyPress::returnKey());
  EXPECT_EQ(one.last(), "act:w0");
  // A row that cannot act ignores Return, which is still consumed.
  Fixture plain;
  plain.build(0, 1, /*withExtras=*/false);
  EXPECT_TRUE(plain.card->handleKey(KeyPress::returnKey()));
  EXPECT_TRUE(plain.log.empty());
}

TEST(HudCardModel, LetterKeysOnTheSelectedRow) {
  Fixture f;
  f.build(1, 3);
  // Nothing selected: row letters fall through; Esc and z are always taken.
  EXPECT_FALSE(f.card->handleKey(letter("d")));
  EXPECT_FALSE(f.card->handleKey(letter("q")));
  EXPECT_FALSE(f.card->handleKey(letter("")));
  // The proposal: l and s are consumed and do nothing; d keeps it at once.
  f.card->handleKey(key(KeyPress::Key::down));
  EXPECT_TRUE(f.card->handleKey(letter("s")));
  EXPECT_TRUE(f.card->handleKey(letter("v")));  // no chip: consumed, nothing
  EXPECT_TRUE(f.log.empty());
  EXPECT_TRUE(f.card->handleKey(letter("D", KeyPress::shift)));
  EXPECT_EQ(f.last(), "keep:p0");
  EXPECT_EQ(f.card->undoText(), "Kept \u00b7 Acme");
  // Selection went to the first live row of the card.
  EXPECT_EQ(f.card->selection(), 1);
  // A work row's done key fills its circle; the row resolves 0.55 s later.
  EXPECT_TRUE(f.card->handleKey(letter("e")));
  EXPECT_TRUE(f.card->rows()[1].doneTriggered);
  EXPECT_FALSE(f.card->rows()[1].resolved);
  f.timers.advance(0.55);
  EXPECT_EQ(f.last(), "done:w0");
  EXPECT_TRUE(f.card->rows()[1].resolved);
  EXPECT_TRUE(f.card->handleKey(letter("l")));
  EXPECT_EQ(f.last(), "snooze:w1");
  EXPECT_EQ(f.card->undoText(), "Snoozed to tomorrow \u00b7 Acme");
  EXPECT_TRUE(f.card->handleKey(letter("f", KeyPress::control)));
  EXPECT_EQ(f.last(), "forgot:w2");
  EXPECT_FALSE(f.card->rows()[3].resolved);  // "I'd forgotten this" leaves the row live
  std::optional<std::size_t> menuFor;
  f.card->onShowCorrections = [&](std::size_t r) { menuFor = r; };
  EXPECT_TRUE(f.card->handleKey(letter("c")));
  EXPECT_EQ(menuFor, 3u);
  EXPECT_TRUE(f.card->handleKey(letter("x")));
  EXPECT_EQ(f.last(), "dismiss:w2");
  EXPECT_EQ(f.card->liveCount(), 0);
}

TEST(HudCardModel, CorrectionAndForgottenKeysFallThroughWithoutThoseActions) {
  Fixture f;
  f.build(0, 2, /*withExtras=*/false);
  f.card->handleKey(key(KeyPress::Key::down));
  EXPECT_FALSE(f.card->handleKey(letter("c")));
  EXPECT_FALSE(f.card->handleKey(letter("f")));
  EXPECT_TRUE(f.card->handleKey(letter("s")));  // no snooze: consumed, nothing
  EXPECT_TRUE(f.log.empty());
}

TEST(HudCardModel, UndoLineHidesFiveSecondsAfterTheLastResolve) {
  Fixture f;
  f.build(0, 3);
  f.card->dismiss(0);
  EXPECT_TRUE(f.card->undoVisible());
  f.timers.advance(4);
  f.card->dismiss(1);
  f.timers.advance(4);
  EXPECT_TRUE(f.card->undoVisible());
  f.timers.advance(1);
  EXPECT_FALSE(f.card->undoVisible());
  // Z with no line showing, and Ctrl+Z, still undo.
  EXPECT_TRUE(f.card->handleKey(letter("z")));
  EXPECT_TRUE(f.card->handleKey(letter("z", KeyPress::control)));
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "undo"), 2);
  EXPECT_TRUE(f.card->handleKey(key(KeyPress::Key::escape)));
  EXPECT_EQ(f.last(), "close");
}

TEST(HudCardModel, ResolveMatchesSpaceAndDescription) {
  ManualTimerQueue timers;
  std::vector<std::string> done;
  CardSection s;
  s.items = {item("blue", "send deck"), item("acme", "send deck"), item("acme", "send deck")};
  s.onPrimary = [&](const BriefItem& i) { done.push_back(i.space); };
  s.onDismiss = [](const BriefItem&) {};
  HudCardModel card("T", {s}, std::nullopt, std::nullopt, false, timers);
  card.move(1);
  card.move(1);
  card.move(1);
  EXPECT_EQ(card.selection(), 2);
  card.done(2);
  timers.advance(1);
  // The first live row with the same key is the one marked; the selection stays on row 2.
  EXPECT_TRUE(card.rows()[1].resolved);
  EXPECT_FALSE(card.rows()[0].resolved);
  EXPECT_FALSE(card.rows()[2].resolved);
  EXPECT_EQ(card.selection(), 2);
}

TEST(HudCardModel, CorrectionsMenuAndLearnedTick) {
  Fixture f;
  f.build(0, 2);
  const auto menu = f.card->correctionsMenu(0);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].title, "Wrong space");
  EXPECT_EQ(menu[0].submenu, (std::vector<RefileTarget>{{"blue", "Blue Harbor"}}));
  EXPECT_EQ(menu[1].verb, CorrectionVerb::notTrue());
  EXPECT_EQ(menu[2].title, "Never this kind");

  f.card->correct(0, CorrectionVerb::wrongSpace(""));  // no target: nothing
  EXPECT_TRUE(f.log.empty());
  f.card->correct(0, CorrectionVerb::wrongDirection("they_owe"));
  EXPECT_EQ(f.last(), "correct:w0:waiting");
  EXPECT_TRUE(f.card->rows()[0].resolved);
  EXPECT_FALSE(f.card->rows()[0].gone);
  f.card->correct(0, CorrectionVerb::notTrue());  // a second correction is ignored
  EXPECT_EQ(f.log.size(), 1u);
  f.timers.advance(0.6);
  EXPECT_TRUE(f.card->rows()[0].gone);
  EXPECT_EQ(f.card->selection(), 1);
  f.card->correct(1, CorrectionVerb::neverThisKind());
  f.timers.advance(0.6);
  EXPECT_TRUE(f.card->doneShown());
  EXPECT_EQ(f.card->selection(), -1);
}

TEST(HudCardModel, DirectionFlipOnlyMenu) {
  ManualTimerQueue timers;
  CardSection s;
  s.items = {item("acme", "they send contract")};
  s.onPrimary = s.onDismiss = [](const BriefItem&) {};
  s.onCorrect = [](const BriefItem&, const CorrectionVerb&) {};
  s.directionFlip = DirectionFlip{"Actually mine", "i_owe"};
  s.directionFlipOnly = true;
  HudCardModel card("T", {s}, std::nullopt, std::nullopt, false, timers);
  const auto menu = card.correctionsMenu(0);
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].verb->learnedTick(), "yours now");
}

TEST(HudCardModel, DelayedStepsDoNothingOnceTheCardIsGone) {
  Fixture f;
  f.build(0, 2);
  f.card->done(0);
  f.card->dismiss(1);
  f.card.reset();
  f.timers.advance(10);
  EXPECT_EQ(f.log, (std::vector<std::string>{"dismiss:w1"}));
}

TEST(HudCardModel, FlushRunsPendingDonesOnce) {
  Fixture f;
  f.build(0, 2);
  f.card->done(1);
  f.card->flushPending();
  EXPECT_EQ(f.log, std::vector<std::string>{"done:w1"});
  f.timers.advance(1);
  f.card->flushPending();
  EXPECT_EQ(f.log, std::vector<std::string>{"done:w1"});
}

TEST(HudCardModel, DoneBlockRevealsOnceAndHidesTheUndoLine) {
  Fixture f;
  f.build(0, 1);
  f.card->dismiss(0);
  EXPECT_TRUE(f.card->undoVisible());
  const int before = f.resizes;
  f.card->revealDoneBlock();
  f.card->revealDoneBlock();
  EXPECT_EQ(f.resizes, before + 1);
  EXPECT_FALSE(f.card->undoVisible());
  EXPECT_EQ(f.timers.pending(), 0u);
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

TEST(HudCardModel, AnEvidenceJumpSelectsTheNamedRowElseTheSpacesFirst) {
  Fixture f;
  f.build(1, 3);
  struct Case {
    std::string space, description;
    std::optional<std::string> picked;
  };
  const std::vector<Case> cases = {
      {"acme", "w2", "w2"},
      {"acme", "gone meanwhile", "p0"},
      {"blue", "w1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto row = f.card->focusEvidenceRow(c.space, c.description);
    ASSERT_EQ(row.has_value(), c.picked.has_value()) << c.description;
    if (!row) continue;
    EXPECT_EQ(f.card->rows()[*row].item.description, *c.picked);
    EXPECT_EQ(f.card->selection(), static_cast<int>(*row));
  }
  // A resolved row is never the one opened.
  ASSERT_TRUE(f.card->focusRow("acme", "w2"));
  f.card->dismiss(static_cast<std::size_t>(f.card->selection()));
  const auto row = f.card->focusEvidenceRow("acme", "w2");
  ASSERT_TRUE(row);
  EXPECT_EQ(f.card->rows()[*row].item.description, "p0");
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

TEST(HudCardModel, ADrawerRowFocusesItsCardRow) {
  Fixture f;
  f.build(0, 2);
  const std::string longer(80, 'x');
  CardSection s = f.card->sections()[1];
  s.items.push_back(item("acme", longer));
  HudCardModel card("Title", {s}, std::nullopt, std::nullopt, false, f.timers);
  struct Case {
    std::string space, title;
    std::optional<std::string> picked;
  };
  const std::vector<Case> cases = {
      {"acme", "w1", "w1"},
      {"acme", ProactiveEngine::clip(longer, 60), longer},  // the drawer's clipped clause
      {"acme", std::string(30, 'x') + "\u2026", longer},    // a title the row starts
      {"acme", "not on the card", "w0"},                    // the space's first row
      {"blue", "w1", std::nullopt},
  };
  for (const auto& c : cases) {
    const bool found = card.focusRow(c.space, c.title);
    ASSERT_EQ(found, c.picked.has_value()) << c.title;
    if (found)
      EXPECT_EQ(card.rows()[static_cast<std::size_t>(card.selection())].item.description, *c.picked)
          << c.title;
  }
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// A long section holds its first rows only: its more-row counts the rest and asks the
// owner for the next page instead of opening rows in place.
TEST(HudCardModel, ALongSectionsMoreRowAsksForTheNextPage) {
  ManualTimerQueue timers;
  CardSection waiting;
  waiting.label = "Waiting on them";
  for (int i = 0; i < 8; ++i) {
    BriefItem item;
    item.space = "acme";
    item.description = "w" + std::to_string(i);
    waiting.items.push_back(item);
  }
  waiting.moreRows = 4000;
  int pages = 0;
  waiting.onMore = [&] { ++pages; };
  HudCardModel card("Good morning", {waiting}, std::nullopt, std::nullopt, false, timers);
  EXPECT_EQ(card.rows().size(), 8u);
  ASSERT_EQ(card.blocks().back().kind, HudCardModel::Block::Kind::more);
  EXPECT_EQ(card.blocks().back().count, 4000u);
  EXPECT_TRUE(card.handleKey({KeyPress::Key::other, "m"}));
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(card.rows().size(), 8u);

  // Without an owner to ask, no more-row: it would do nothing.
  waiting.onMore = nullptr;
  HudCardModel counted("Good morning", {waiting}, std::nullopt, std::nullopt, false, timers);
  EXPECT_NE(counted.blocks().back().kind, HudCardModel::Block::Kind::more);
}

}  // namespace
}  // namespace lumo
