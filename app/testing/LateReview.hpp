#pragma once
// The draft a person asked for comes after the model's delay, while they are back in their
// letter: the review card shows without the keyboard, and their letters, a Return among them,
// stay in the letter; nothing is typed for them. The real `lumo` is driven on a desktop that
// gives its own keys and its own word for who holds the keyboard.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "app/testing/Probe.hpp"
#include "app/testing/ReplyingLumo.hpp"
#include "app/testing/ShownNames.hpp"
#include "kit/base/Text.hpp"
#include "kit/ui-models/DraftReviewModel.hpp"

namespace lumo::test {

struct LateReview {
  // An amount no note states: the draft is held for review rather than typed.
  static inline const std::string kDraft = "Hi Ana, we agreed on $2,500 for the renewal.";
  // Longer than the person's press takes, so the answer comes after it.
  static constexpr std::chrono::milliseconds kDelay{6000};
  // The card's own letters among them (D done, S snooze, Z undo, X dismiss).
  static inline const std::string kLetters = "dear team sdzx";

  // The desktop the person works on.
  struct Desk {
    std::string name;
    std::function<bool(const std::string&)> type;  // letters into whatever has the keyboard
    std::function<bool()> pressReturn, pressEscape;
    std::function<bool()> summon;          // from the field's window, as its shortcut does
    std::function<bool()> lumoHoldsKeys;   // a card of Lumo's has the keyboard
    std::function<bool()> fieldHoldsKeys;  // the field's window has the keyboard
  };

  // The rows on one desktop: the person's letter (a GTK entry holding the reply's first
  // words) opens, then `wire` brings it to the front, starts `lumo` and gives `desk` the
  // desktop's keys and its word for who holds them.
  static void onDesk(ReplyingLumo& lumo, bool held,
                     const std::function<void(Probe& letter, Desk& desk)>& wire) {
    Probe letter({"--title", "Letter to Ana", "--entry",
                  QString::fromStdString(ReplyingLumo::kPrior), "--focus-edit"},
                 LUMO_GTK_PROBE);
    ASSERT_TRUE(letter.ok());
    Desk desk;
    wire(letter, desk);
    if (::testing::Test::HasFatalFailure()) return;
    expectNoKeyTaken(desk, lumo, letter, ReplyingLumo::kPrior, held);
  }

  // Lumo running with the owed reply, `field` in front holding `prior`. `held`: the person
  // summoned their day card again while the model works, and holds it when the review comes;
  // otherwise they are back in their letter, typing.
  static void expectNoKeyTaken(const Desk& desk, ReplyingLumo& lumo, Probe& field,
                               const std::string& prior, bool held) {
    const int wait = ReplyingLumo::kWait;
    const int pid = lumo.pid();
    ASSERT_TRUE(desk.summon()) << lumo.output();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::shows(pid, "Draft reply") && desk.lumoHoldsKeys(); }, wait))
        << desk.name << ": the summoned day card never held the keyboard\n"
        << lumo.output();
    // Return on the row asks the model; pressed again when the key went nowhere.
    const auto before = lumo.acts();
    for (int press = 0; press < 3 && lumo.acts() == before; ++press) {
      ASSERT_TRUE(desk.pressReturn());
      (void)QTest::qWaitFor([&] { return lumo.acts() > before; }, 10000);
    }
    ASSERT_GT(lumo.acts(), before) << "Return on the card's row did nothing\n" << lumo.output();
    // The person puts the card away, should it still be up, and goes back to their letter.
    if (!QTest::qWaitFor(desk.fieldHoldsKeys, 3000)) {
      ASSERT_TRUE(desk.pressEscape());
      ASSERT_TRUE(QTest::qWaitFor(desk.fieldHoldsKeys, wait))
          << desk.name << ": the keyboard did not go back to the letter\n"
          << lumo.output();
    }
    // They write on while the model works, or summon their day and hold it, until the
    // draft shows.
    std::string typed;
    if (held) {
      ASSERT_TRUE(desk.summon()) << lumo.output();
      ASSERT_TRUE(QTest::qWaitFor([&] { return desk.lumoHoldsKeys(); }, wait))
          << desk.name << ": the day summoned again never held the keyboard\n"
          << lumo.output();
    }
    const QDeadlineTimer bound(wait);
    while (!test::shows(pid, DraftReviewModel::title) && !bound.hasExpired()) {
      if (held) {
        QTest::qWait(100);
        continue;
      }
      ASSERT_TRUE(desk.type("sd "));
      typed += "sd ";
    }
    ASSERT_TRUE(test::shows(pid, DraftReviewModel::title))
        << desk.name << ": the model's draft never came as a review\n"
        << lumo.output();
    // Over a held card the keyboard goes back to the letter as the review comes; the person
    // types on once their window has it, as they would.
    const bool cardHeldKeys = !QTest::qWaitFor(desk.fieldHoldsKeys, held ? 10000 : 0);
    ASSERT_TRUE(desk.pressReturn());
    ASSERT_TRUE(desk.type(kLetters));
    typed += kLetters;
    const std::string want = prior + typed;
    (void)QTest::qWaitFor([&] { return field.fieldText() == want; }, 10000);
    const std::string landed = field.fieldText().value_or("");
    const bool draftTyped = text::contains(landed, "2,500");
    std::printf(
        "lumo \u27eb review after a %lld ms model delay %s on %s: %d keys acted, %ld of "
        "%zu characters lost\n",
        static_cast<long long>(kDelay.count()),
        held ? "over the summoned day" : "into the empty drawer", desk.name.c_str(),
        draftTyped ? 1 : 0, std::max(0L, long(want.size()) - long(landed.size())), want.size());
    EXPECT_FALSE(cardHeldKeys) << desk.name << ": the review took the keyboard as it came";
    EXPECT_FALSE(draftTyped) << desk.name << ": Return typed the unread draft: " << landed;
    EXPECT_EQ(landed, want) << desk.name << ": letters typed after the request were lost\n"
                            << lumo.output();
    EXPECT_TRUE(test::shows(pid, DraftReviewModel::title))
        << desk.name << ": a key closed the review";
    EXPECT_FALSE(desk.lumoHoldsKeys()) << desk.name << ": the review holds the keyboard";
  }
};

}  // namespace lumo::test
