#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <chrono>
#include <functional>

#include "app/cards/ClickView.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/LedgerCardView.hpp"
#include "app/cards/WeekCardPresenter.hpp"
#include "app/cards/WeekCardView.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/base/test/SettledStamps.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/ui-models/LedgerCards.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

class QuietLog final : public SystemLog {
 public:
  void error(const std::string&, const std::string&) override {}
};

// Stored calls as a fixture: nothing records calls on this machine yet.
class FixtureCallHistory final : public CallHistoryReader {
 public:
  std::vector<CallRecord> list() const override { return calls; }
  bool hasRecord(const std::string&) const override { return false; }
  std::vector<CallRecord> calls;
};

// The week card and the ledger cards pushed and asked for over a real workspace, shown in
// the real drawer.
class WeekCardOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
    presenter.setHost(&drawer);
    drawer.notchAnchor = [this] { return strip.anchorRect(); };
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    ResolutionLedger(workspace).resolve("acme", "Send the deck", CommitmentResolution::Status::done,
                                        std::nullopt, "2026-07-17T09:00:00Z");
    CallRecord call;
    call.startedAt = "2026-07-16T15:00:00Z";
    call.endedAt = "2026-07-16T15:40:00Z";
    call.artifact.spaceID = "acme";
    call.artifact.commitmentsMine.resize(2);
    history->calls = {call};
  }
  void TearDown() override {
    presenter.setHost(nullptr);
    if (auto* window = WeekDetailWindow::window()) window->close();
  }

  test::ScopedTimeZone zone{"Europe/Berlin"};
  // Files read as at rest: what a card reads again after a change, not the clock's tick.
  test::SettledStamps atRest;
  QApplication& app = test::qtApp();
  QtTimerQueue timers;
  QuietLog systemLog;
  NotchIslandBar strip;
  NotchIsland drawer;
  SurfacePresenter presenter{timers, systemLog};
  test::TempDir dir;
  Workspace workspace{dir.path()};
  InMemoryDefaults defaults;
  ManualClock clock{*parseIso("2026-07-17T15:00:00Z")};  // Friday 17:00 in Berlin
  bool blinded = false;
  std::shared_ptr<FixtureCallHistory> history = std::make_shared<FixtureCallHistory>();
  std::vector<std::string> reopened;
  WeekCardPresenter week{{workspace, defaults, presenter, &clock, [this] { return blinded; },
                          nullptr, history,
                          [this](const CallRecord& r) { reopened.push_back(r.startedAt); }}};
};

TEST_F(WeekCardOnDisplay, PushesOncePerWeekAndOpensTheFullWeek) {
  // The week is gathered on a worker: nothing is up until it is in.
  const auto gathered = [&] {
    return QTest::qWaitFor([&] { return week.gathersRunning() == 0; }, 10000);
  };
  blinded = true;
  week.weeklyPush();
  ASSERT_TRUE(gathered());
  EXPECT_EQ(drawer.hostedCard(), nullptr);
  EXPECT_FALSE(defaults.optionalString(WeekCard::lastShownKey));

  blinded = false;
  week.weeklyPush();
  EXPECT_EQ(drawer.hostedCard(), nullptr);
  ASSERT_TRUE(gathered());
  auto* card = dynamic_cast<WeekCardView*>(drawer.hostedCard());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(defaults.optionalString(WeekCard::lastShownKey), "2026-W29");
  EXPECT_EQ(card->lines().front().toStdString(),
            "Thu \u00b7 Acme \u00b7 40m \u2014 caught 2 commitments");
  EXPECT_EQ(presenter.currentPriority(), SurfaceRank::ambient);
  EXPECT_FALSE(drawer.heldByPerson()) << "a pushed card took the keyboard";

  // Once a week: the next push finds the stamp; asking for it always shows it, with the
  // keyboard.
  presenter.hide();
  week.weeklyPush();
  ASSERT_TRUE(gathered());
  EXPECT_EQ(drawer.hostedCard(), nullptr);
  week.showWeekCard();
  ASSERT_TRUE(gathered());
  card = dynamic_cast<WeekCardView*>(drawer.hostedCard());
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(drawer.heldByPerson());

  // The full week replaces the card; its call row reopens the stored call.
  QTest::mouseClick(card->openFullButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 3000));
  QWidget* window = WeekDetailWindow::window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  const auto rows = window->findChildren<ClickView*>("reopenCall");
  ASSERT_EQ(rows.size(), 1);
  QTest::mouseClick(rows[0], Qt::LeftButton);
  EXPECT_EQ(reopened, std::vector<std::string>{"2026-07-16T15:00:00Z"});
  // Pruned meanwhile: nothing to reopen.
  history->calls.clear();
  QTest::mouseClick(rows[0], Qt::LeftButton);
  EXPECT_EQ(reopened.size(), 1u);
}

TEST_F(WeekCardOnDisplay, TheSlotIsFridayAtFive) {
  week.armWeeklyHeartbeat(false);
  EXPECT_TRUE(week.weeklySlot().isActive());
  // Exactly on the slot: the next is a week away.
  EXPECT_EQ(week.weeklySlot().interval(), 7 * 24 * 3600 * 1000);
  clock.set(*parseIso("2026-07-15T15:00:00Z"));  // Wednesday
  week.armWeeklyHeartbeat(true);
  EXPECT_EQ(week.weeklySlot().interval(), 2 * 24 * 3600 * 1000);
}

TEST_F(WeekCardOnDisplay, TheLedgerCardsOfTheMenu) {
  DayCardPresenter day(
      {workspace, defaults, presenter, systemLog, &clock, nullptr, nullptr, nullptr, nullptr});
  const auto shown = [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] { return day.ledgerCardsRunning() == 0; }, 10000));
    return dynamic_cast<LedgerCardView*>(drawer.hostedCard());
  };
  day.showLedgerCard();
  auto* away = shown();
  ASSERT_NE(away, nullptr);
  EXPECT_TRUE(away->accessibleName().startsWith("Since you last looked, Lumo:"));
  EXPECT_EQ(away->lines(), QStringList{"Acme \u2014 cleared \"Send the deck\""});
  EXPECT_EQ(defaults.optionalString(LedgerCards::lastShownKey), "2026-07-17T15:00:00Z");

  // The next away card starts at the stamp: nothing new since.
  presenter.hide();
  day.showLedgerCard();
  away = shown();
  ASSERT_NE(away, nullptr);
  EXPECT_EQ(away->lines(), QStringList{LedgerCards::defaultEmptyLine});

  presenter.hide();
  day.showWeeklyLedgerCard();
  auto* weekly = shown();
  ASSERT_NE(weekly, nullptr);
  EXPECT_TRUE(weekly->accessibleName().startsWith("This week, Lumo:"));
  EXPECT_EQ(weekly->lines(), QStringList{"Acme \u2014 cleared \"Send the deck\""});
}

// "Lumo's week" over the workspace's own call store: a showing with nothing changed reads
// nothing (the kept week, for a stat of each input); a verdict is read and shown.
TEST_F(WeekCardOnDisplay, ShowsTheKeptWeekWhenNothingChanged) {
  auto calls = std::make_shared<CallHistoryStore>(workspace);
  calls->record(history->calls.front());
  WeekCardPresenter stored{
      {workspace, defaults, presenter, &clock, [] { return false; }, nullptr, calls, nullptr}};
  const auto shown = [&] {
    presenter.hide();
    stored.showWeekCard();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored.gathersRunning() == 0; }, 10000));
    auto* card = dynamic_cast<WeekCardView*>(drawer.hostedCard());
    return card ? card->lines() : QStringList{"no card"};
  };
  const auto first = shown();
  EXPECT_EQ(first.front().toStdString(), "Thu \u00b7 Acme \u00b7 40m \u2014 caught 2 commitments");
  EXPECT_EQ(stored.weekReads(), 1);
  clock.advance(std::chrono::minutes(5));
  EXPECT_EQ(shown(), first);
  EXPECT_EQ(stored.weekReads(), 1) << "read again with nothing changed";
  ResolutionLedger(workspace).resolve("acme", "Sign the lease", CommitmentResolution::Status::done,
                                      std::nullopt, formatIso(clock.now()));
  clock.advance(std::chrono::minutes(1));
  const auto after = shown();
  EXPECT_EQ(stored.weekReads(), 2);
  EXPECT_NE(after, first) << "the verdict is not shown";
}

// Counted through the presenter's reads: at rest the away and week cards are up before the
// event loop runs and nothing is read; a change is read on a worker and the card that lands
// shows it (and takes the keyboard, as one shown at once does from the menu).
TEST_F(WeekCardOnDisplay, TheLedgerCardsShowWhatWasReadAtOnceAndReadOnlyAChange) {
  DayCardPresenter day(
      {workspace, defaults, presenter, systemLog, &clock, nullptr, nullptr, nullptr, nullptr});
  const auto settle = [&] {
    EXPECT_TRUE(QTest::qWaitFor([&] { return day.ledgerCardsRunning() == 0; }, 10000));
  };
  const auto card = [&] { return dynamic_cast<LedgerCardView*>(drawer.hostedCard()); };
  const QStringList deck{"Acme \u2014 cleared \"Send the deck\""};
  struct Step {
    std::string name;
    std::function<void()> change;
    bool weekly;  // the week card, else the away card
    bool read;    // shown once a worker's read lands, else at once
    QStringList lines;
  };
  const std::vector<Step> steps = {
      {"the first week card", [] {}, true, true, deck},
      {"the week card at rest", [] {}, true, false, deck},
      {"an hour later", [&] { clock.advance(std::chrono::hours(1)); }, true, false, deck},
      {"the first away card", [] {}, false, true, deck},
      {"the away card again: nothing new since its stamp",
       [] {},
       false,
       false,
       {LedgerCards::defaultEmptyLine}},
      {"a verdict written elsewhere",
       [&] {
         ResolutionLedger(workspace).resolve("acme", "Sign the lease",
                                             CommitmentResolution::Status::done, std::nullopt,
                                             formatIso(clock.now()));
         clock.advance(std::chrono::minutes(1));
       },
       false,
       true,
       {"Acme \u2014 cleared \"Sign the lease\""}},
      {"the week card sees it too",
       [] {},
       true,
       true,
       {"Acme \u2014 cleared \"Sign the lease\"", deck.front()}},
      {"the week moves past the deck",
       [&] { clock.advance(std::chrono::hours(24 * 7 - 6)); },
       true,
       true,
       {"Acme \u2014 cleared \"Sign the lease\""}},
      {"at rest", [] {}, true, false, {"Acme \u2014 cleared \"Sign the lease\""}},
  };
  for (const auto& step : steps) {
    presenter.hide();
    step.change();
    const int reads = day.ledgerCardReads();
    step.weekly ? day.showWeeklyLedgerCard() : day.showLedgerCard();
    if (step.read) {
      EXPECT_EQ(card(), nullptr) << step.name << ": shown before the read";
      settle();
      EXPECT_EQ(day.ledgerCardReads() - reads, step.weekly ? 1 : 2)
          << step.name << ": its read, and the away card's next window read ahead";
      ASSERT_NE(card(), nullptr) << step.name;
      EXPECT_TRUE(drawer.heldByPerson()) << step.name << ": the card asked for took no keyboard";
    } else {
      ASSERT_NE(card(), nullptr) << step.name << ": not shown at once";
      EXPECT_EQ(day.ledgerCardReads(), reads) << step.name;
      settle();
      EXPECT_EQ(day.ledgerCardReads(), reads) << step.name;
    }
    EXPECT_EQ(card()->lines(), step.lines) << step.name;
  }
}

}  // namespace
}  // namespace lumo
