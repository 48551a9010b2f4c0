// Before any Qt header: its `signals` macro would rewrite a kit parameter of that name.
#include "kit/obligations/PromiseWatch.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include "app/cards/BriefRow.hpp"
#include "app/cards/CardLabels.hpp"
#include "app/cards/CitationChip.hpp"
#include "app/cards/ClickView.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/HudCard.hpp"
#include "app/cards/LedgerCardView.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/PngFiles.hpp"
#include "app/island/QtTimerQueue.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/base/test/SettledStamps.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

class LinesLog final : public SystemLog {
 public:
  void error(const std::string& category, const std::string& message) override {
    lines.push_back(category + ": " + message);
  }
  std::vector<std::string> lines;
};

StoredCommitment owe(const std::string& description, std::optional<std::string> due,
                     const std::string& direction = "i_owe") {
  StoredCommitment c;
  c.description = description;
  c.direction = direction;
  c.dueDate = std::move(due);
  c.sourceFile = "journal:2026-07-16";
  c.observedAt = "2026-07-16T09:00:00Z";
  return c;
}

// The call history as a fixture, for calls whose records the test does not need on disk.
class FixtureCallHistory final : public CallHistoryReader {
 public:
  std::vector<CallRecord> list() const override { return calls; }
  bool hasRecord(const std::string&) const override { return false; }
  std::vector<CallRecord> calls;
};

// The focused field as the AT-SPI reader would report it; the catch card and drafts are
// not what these tests are about.
struct TypedField final : FocusedFieldReader {
  std::optional<std::string> text;
  std::optional<std::string> focusedFieldText() override { return text; }
};
struct NoCatchCards final : PromiseIsland {
  bool showCatchCard(const PromiseCard&, std::function<void()>) override { return false; }
  void hidePromiseCard(std::uint64_t) override {}
  void showToast(const std::string&, double) override {}
  void takeKeyboard() override {}
  void forgetLastCardAction() override {}
};
struct NoDrafts final : PromiseDrafts {
  bool hasDraft(const std::string&) override { return false; }
  void prewarm(const std::vector<std::string>&) override {}
};

// The day card summoned over a real workspace, shown in the real drawer, worked by keys.
class DayCardOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs the test display";
    presenter.setHost(&drawer);
    drawer.notchAnchor = [this] { return strip.anchorRect(); };
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    workspace.ensureSpace("blue", "Blue Harbor", "client", CloudPolicy::redacted);
    FileMemoryStore store(workspace);
    store.replaceCommitments(
        "acme", {owe("Send Ana the deck", "2026-07-16"), owe("Renew the domain", "2026-07-18"),
                 owe("Book the venue", std::nullopt)});
    store.replaceCommitments("blue", {owe("Ana sends the quote", "2026-07-20", "they_owe")});
  }
  void TearDown() override { presenter.setHost(nullptr); }
  bool settled() {
    return QTest::qWaitFor([&] { return !drawer.ticker().isRunning(); }, 5000);
  }
  void key(Qt::Key k) { QTest::keyClick(&drawer.panel(), k); }
  // Escape on the card on screen; true once the drawer holds none.
  bool closed() {
    key(Qt::Key_Escape);
    return QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 3000);
  }
  // The drawer's panel made the active window, as the person's click on it does.
  bool activated() {
    QApplication::setActiveWindow(&drawer.panel());
    return QTest::qWaitForWindowActive(&drawer.panel());
  }
  // The operator's summon of the day card.
  static void summon(DayCardPresenter& p) { p.presentDay(90, std::nullopt, std::nullopt, true); }
  // A plan is made on a worker: the card shows once it is in.
  static bool planned(DayCardPresenter& p) {
    return QTest::qWaitFor([&] { return p.plansRunning() == 0; }, 20000);
  }
  // The day card a summon shows once its plan is in; none when no plan or no card came.
  static HudCard* summonedCard(DayCardPresenter& p) {
    summon(p);
    return planned(p) ? p.presentedDayCard() : nullptr;
  }
  // Acme holds `count` more rows long overdue: more than a page of its stale section shows.
  void addStaleRows(int count) {
    auto items = acme();
    for (int i = 0; i < count; ++i)
      items.push_back(owe("Old task " + std::to_string(i), "2026-06-01"));
    FileMemoryStore(workspace).replaceCommitments("acme", items);
  }
  // The card's next page of "more" rows, asked as a press asks it: the card is built again.
  // The new card, planned; none when the card had no such page or no new card came.
  static HudCard* rebuiltByTheNextPage(DayCardPresenter& p, HudCard* card) {
    std::optional<std::size_t> more;
    for (const auto& block : card->model().blocks())
      if (block.kind == HudCardModel::Block::Kind::more) more = block.section;
    if (!more || !card->model().expandMore(*more)) return nullptr;
    if (!QTest::qWaitFor([&] { return p.presentedDayCard() != card; }, 20000) || !planned(p))
      return nullptr;
    return p.presentedDayCard();
  }
  std::vector<StoredCommitment> acme() { return FileMemoryStore(workspace).commitments("acme"); }
  // The workspace's journal under a fixed key.
  DayJournal sealedJournal() {
    return DayJournal(workspace, std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7)));
  }
  // ...holding yesterday's mail where the deck was promised.
  DayJournal journalQuotingTheDeck() {
    DayJournal journal = sealedJournal();
    Observation o;
    o.at = o.until = "2026-07-16T09:00:00Z";
    o.space = "acme";
    o.app = "org.gnome.Evolution";
    o.appName = "Evolution";
    o.title = "Re: the deck";
    o.text = "I'll send Ana the deck tomorrow";
    journal.append(o, "2026-07-16");
    return journal;
  }

  test::ScopedTimeZone zone{"UTC"};
  // Files read as at rest: what a card reads again after a change, not the clock's tick.
  test::SettledStamps atRest;
  QApplication& app = test::qtApp();
  QtTimerQueue timers;
  LinesLog systemLog;
  NotchIslandBar strip;
  NotchIsland drawer;
  SurfacePresenter presenter{timers, systemLog};
  test::TempDir dir;
  Workspace workspace{dir.path()};
  InMemoryDefaults defaults;
  ManualClock clock{*parseIso("2026-07-17T10:00:00Z")};
  int observations = 0;
  DayCardPresenter day{{workspace, defaults, presenter, systemLog, &clock,
                        [this] { return observations; }, nullptr, nullptr, nullptr}};
};

TEST_F(DayCardOnDisplay, KeysChangeTheRealFiles) {
  HudCard* card = summonedCard(day);
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(drawer.hostedCard(), card);
  ASSERT_TRUE(settled());
  ASSERT_FALSE(systemLog.lines.empty());
  EXPECT_EQ(systemLog.lines.back().rfind("daycard: presentDay.paint ms=", 0), 0u);
  EXPECT_NE(systemLog.lines.back().find(" nudges=3 props=0"), std::string::npos);
  EXPECT_EQ(card->accessibleName().toStdString(), "Good morning \u2014 3 need you");

  const auto& rows = card->model().rows();
  const auto rowOf = [&](const std::string& d) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].item.description == d) return static_cast<int>(i);
    return -1;
  };
  const auto select = [&](const std::string& d) {
    ASSERT_TRUE(card->model().focusRow(d == "Ana sends the quote" ? "blue" : "acme", d)) << d;
  };

  select("Send Ana the deck");
  key(Qt::Key_D);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ResolutionLedger(workspace).all().empty(); }, 3000));
  EXPECT_TRUE(ResolutionLedger(workspace).isHidden("acme", "Send Ana the deck", "2026-07-17"));

  select("Book the venue");
  key(Qt::Key_S);
  EXPECT_EQ(SnoozeLedger(workspace).snoozedToday("2026-07-17"),
            std::set<std::string>{"acme|Book the venue"});

  select("Renew the domain");
  key(Qt::Key_C);
  QMenu* menu =
      card->rowView(static_cast<std::size_t>(rowOf("Renew the domain")))->correctionsMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 3000));
  QAction* forget = nullptr;
  QMenu* refile = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->text() == "Not true \u2014 forget it") forget = a;
    if (a->text() == "Wrong space") refile = a->menu();
  }
  ASSERT_NE(refile, nullptr);
  ASSERT_EQ(refile->actions().size(), 1);
  EXPECT_EQ(refile->actions()[0]->text(), "Blue Harbor");
  ASSERT_NE(forget, nullptr);
  forget->trigger();
  menu->close();
  const auto left = acme();
  EXPECT_EQ(left.size(), 2u);
  for (const auto& c : left) EXPECT_NE(c.description, "Renew the domain");

  select("Ana sends the quote");
  key(Qt::Key_X);
  EXPECT_TRUE(ResolutionLedger(workspace).isHidden("blue", "Ana sends the quote", "2026-07-17"));

  // Everything handled: the done block, then the island lets the card go.
  ASSERT_TRUE(QTest::qWaitFor([&] { return card == nullptr || card->model().doneShown(); }, 3000));
  // Over "That's everything." the title no longer counts what needed the operator.
  QPointer<PaintedLabel> title = card ? card->findChild<PaintedLabel*>("title") : nullptr;
  if (title) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !title || title->text() == "Good morning"; }, 3000))
        << title->text().toStdString();
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 6000));

  // The next summon paints from the files: nothing is left to do.
  summon(day);
  ASSERT_TRUE(planned(day));
  EXPECT_EQ(presenter.lastText(),
            "Lumo is warming up\nWatching your day \u2014 first read in a couple of hours.");
}

// A summon shows the plan kept from the last read at once and reads nothing while its files
// stay as they were; a change written elsewhere is read on the worker and lands into the
// card on screen; a row done on the card is left out of the kept plan before that read.
TEST_F(DayCardOnDisplay, ASummonShowsTheKeptPlanAtOnceAndReadsOnlyAChange) {
  const auto rowsOf = [](HudCard* card) {
    std::vector<std::string> rows;
    for (const auto& row : card->model().rows()) rows.push_back(row.item.description);
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  summon(day);
  ASSERT_TRUE(planned(day));
  ASSERT_NE(day.presentedDayCard(), nullptr);
  EXPECT_EQ(day.planReads(), 1);
  const auto all = rowsOf(day.presentedDayCard());
  ASSERT_EQ(all.size(), 4u);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(closed());

  for (int i = 0; i < 3; ++i) {
    summon(day);
    // Up before the event loop runs: nothing was waited for.
    HudCard* card = day.presentedDayCard();
    ASSERT_NE(card, nullptr) << i;
    EXPECT_EQ(drawer.hostedCard(), card) << i;
    EXPECT_EQ(rowsOf(card), all) << i;
    ASSERT_TRUE(planned(day));
    EXPECT_EQ(day.presentedDayCard(), card) << "the check replaced an unchanged card " << i;
    EXPECT_EQ(day.planReads(), 1) << i;
    ASSERT_TRUE(settled());
    ASSERT_TRUE(closed());
  }

  // Another surface settles a row: the kept card shows, the read lands without the row.
  ResolutionLedger(workspace).resolve("acme", "Renew the domain",
                                      CommitmentResolution::Status::done, std::nullopt,
                                      "2026-07-17T10:01:00Z");
  summon(day);
  ASSERT_NE(day.presentedDayCard(), nullptr);
  EXPECT_EQ(rowsOf(day.presentedDayCard()), all);
  ASSERT_TRUE(planned(day));
  EXPECT_EQ(day.planReads(), 2);
  ASSERT_NE(day.presentedDayCard(), nullptr);
  EXPECT_EQ(drawer.hostedCard(), day.presentedDayCard());
  const std::vector<std::string> three = {"Ana sends the quote", "Book the venue",
                                          "Send Ana the deck"};
  EXPECT_EQ(rowsOf(day.presentedDayCard()), three);
  EXPECT_GE(day.presentedDayCard()->model().selection(), 0);

  // Done on the card: the next summon's kept card leaves the row out before its read lands.
  ASSERT_TRUE(settled());
  ASSERT_TRUE(day.presentedDayCard()->model().focusRow("acme", "Book the venue"));
  key(Qt::Key_D);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ResolutionLedger(workspace).isHidden("acme", "Book the venue", "2026-07-17"); },
      3000));
  ASSERT_TRUE(settled());
  if (drawer.hostedCard()) ASSERT_TRUE(closed());
  summon(day);
  ASSERT_NE(day.presentedDayCard(), nullptr);
  const std::vector<std::string> two = {"Ana sends the quote", "Send Ana the deck"};
  EXPECT_EQ(rowsOf(day.presentedDayCard()), two);
  ASSERT_TRUE(planned(day));
  EXPECT_EQ(day.planReads(), 3);
  EXPECT_EQ(rowsOf(day.presentedDayCard()), two);
}

// A push (the launch's, the morning's) that lands while the operator's summon is on its way,
// or once its card is up, leaves that card alone: it keeps the keyboard and its chosen row.
TEST_F(DayCardOnDisplay, APushLeavesTheSummonedCardAlone) {
  summon(day);
  day.presentDay(30, std::nullopt, std::nullopt, false);  // the summon's plan is on its way
  ASSERT_TRUE(planned(day));
  HudCard* card = day.presentedDayCard();
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(drawer.hostedCard(), card);
  EXPECT_GE(card->model().selection(), 0);
  EXPECT_TRUE(drawer.panel().keyable);
  ASSERT_TRUE(settled());

  day.presentDay(30, std::nullopt, std::nullopt, false);  // the card is up
  ASSERT_TRUE(planned(day));
  EXPECT_EQ(day.presentedDayCard(), card);
  EXPECT_EQ(drawer.hostedCard(), card);
  EXPECT_GE(card->model().selection(), 0);
  EXPECT_TRUE(drawer.panel().keyable);

  // Once the operator has closed it, a push shows the day again, without the keyboard.
  ASSERT_TRUE(closed());
  day.presentDay(30, std::nullopt, std::nullopt, false);
  ASSERT_TRUE(planned(day));
  ASSERT_NE(day.presentedDayCard(), nullptr);
  EXPECT_EQ(drawer.hostedCard(), day.presentedDayCard());
  EXPECT_FALSE(drawer.panel().keyable);
}

// A summon with no plan kept (the first, another day's) shows a card saying the day is
// being read at once, holding the keyboard, and the plan replaces it when the read lands;
// closed meanwhile, it stays closed; an empty day's notice replaces it too.
TEST_F(DayCardOnDisplay, ASummonWithNothingKeptShowsAReadingCardAtOnce) {
  const auto shownName = [&] {
    auto* card = dynamic_cast<QWidget*>(drawer.hostedCard());
    return card ? card->accessibleName() : QString();
  };
  // What is on screen: the day card last shown may outlive its closing for a while.
  const auto reading = [&] { return shownName() == "Reading your day\u2026"; };
  summon(day);
  // Up before the event loop runs, with the keyboard, before any read.
  EXPECT_TRUE(reading());
  EXPECT_TRUE(drawer.heldByPerson());
  EXPECT_TRUE(drawer.panel().keyable);
  ASSERT_TRUE(planned(day));
  HudCard* card = day.presentedDayCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(drawer.hostedCard(), card);
  EXPECT_EQ(card->model().rows().size(), 4u);
  EXPECT_GE(card->model().selection(), 0);
  EXPECT_TRUE(drawer.heldByPerson());
  EXPECT_TRUE(drawer.panel().keyable);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(closed());

  // The next day nothing is kept: closed while it reads, the plan does not come back.
  clock.advance(std::chrono::hours(24));
  summon(day);
  // Closed before the event loop runs: a read of this small workspace can land within the
  // card's own opening, so waiting for it to settle would race the read.
  ASSERT_TRUE(reading());
  key(Qt::Key_Escape);
  ASSERT_TRUE(planned(day));
  QTest::qWait(100);
  EXPECT_EQ(drawer.hostedCard(), nullptr);
  // With the plan of that read kept, the next summon shows it at once.
  summon(day);
  EXPECT_NE(day.presentedDayCard(), nullptr);
  ASSERT_TRUE(planned(day));
  ASSERT_TRUE(settled());
  ASSERT_TRUE(closed());

  // An empty day: the warming-up notice replaces the reading card, with the keyboard.
  test::TempDir emptyDir;
  DayCardPresenter quiet({Workspace(emptyDir.path()), defaults, presenter, systemLog, &clock,
                          [this] { return observations; }, nullptr, nullptr, nullptr});
  summon(quiet);
  EXPECT_NE(drawer.hostedCard(), nullptr);
  ASSERT_TRUE(planned(quiet));
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.lastText().has_value(); }, 3000));
  EXPECT_EQ(presenter.lastText(),
            "Lumo is warming up\nWatching your day \u2014 first read in a couple of hours.");
  ASSERT_NE(drawer.hostedCard(), nullptr);
  EXPECT_TRUE(shownName().startsWith("Lumo is warming up")) << shownName().toStdString();
  EXPECT_TRUE(drawer.heldByPerson());
}

TEST_F(DayCardOnDisplay, TheFirstSummonAfterTheEveningHourOpensTheReceipt) {
  clock.set(*parseIso("2026-07-17T19:00:00Z"));
  // Nothing moved yet: the evening's first summon shows the plan, whose rows are what is
  // still to do, and leaves the receipt for a summon once something moved.
  summon(day);
  ASSERT_TRUE(planned(day));
  ASSERT_NE(dynamic_cast<HudCard*>(drawer.hostedCard()), nullptr);
  EXPECT_FALSE(defaults.optionalString(EveningReceipt::lastShownDayKey));
  ASSERT_TRUE(closed());

  ResolutionLedger(workspace).resolve("acme", "Send Ana the deck",
                                      CommitmentResolution::Status::done, std::nullopt,
                                      "2026-07-17T11:00:00Z");
  summon(day);
  ASSERT_TRUE(planned(day));
  auto* receipt = dynamic_cast<LedgerCardView*>(drawer.hostedCard());
  ASSERT_NE(receipt, nullptr);
  EXPECT_EQ(defaults.optionalString(EveningReceipt::lastShownDayKey), "2026-07-17");
  EXPECT_EQ(receipt->lines(), QStringList{"Acme \u2014 cleared \"Send Ana the deck\""});
  EXPECT_EQ(receipt->accessibleName(),
            "What moved today. Acme \u2014 cleared \"Send Ana the deck\". back to the plan \u21a9");
  ASSERT_TRUE(settled());
  EXPECT_EQ(receipt->width(), LedgerCardView::kWidth);

  QImage framed(receipt->size(), QImage::Format_ARGB32);
  framed.fill(Qt::black);
  receipt->render(&framed, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(PngFiles::write(framed, QDir::temp().filePath("lumo-evening-receipt.png")));

  // Return goes back to the plan; the next summon is plan-first.
  key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return day.presentedDayCard() != nullptr; }, 3000));
  EXPECT_EQ(drawer.hostedCard(), day.presentedDayCard());
  summon(day);
  ASSERT_TRUE(planned(day));
  EXPECT_NE(dynamic_cast<HudCard*>(drawer.hostedCard()), nullptr);

  // The card's receipt link opens it without stamping.
  defaults.remove(EveningReceipt::lastShownDayKey);
  key(Qt::Key_T);
  EXPECT_NE(dynamic_cast<LedgerCardView*>(drawer.hostedCard()), nullptr);
  EXPECT_FALSE(defaults.optionalString(EveningReceipt::lastShownDayKey));
  // A push (not summoned) never opens the receipt; it leaves a summoned card alone, so the
  // operator closes this one first.
  ASSERT_TRUE(closed());
  day.presentDay(24, std::nullopt, std::nullopt, false);
  ASSERT_TRUE(planned(day));
  EXPECT_NE(dynamic_cast<HudCard*>(drawer.hostedCard()), nullptr);
}

// A summon right after a push (the launch's) leaves nothing to the push's plan still on its
// way: the summoned receipt stays, never replaced by the pushed plan or its empty-day notice.
TEST_F(DayCardOnDisplay, APushsPlanLandingAfterASummonLeavesTheSummonedCard) {
  clock.set(*parseIso("2026-07-17T19:00:00Z"));
  ResolutionLedger(workspace).resolve("acme", "Send Ana the deck",
                                      CommitmentResolution::Status::done, std::nullopt,
                                      "2026-07-17T11:00:00Z");
  day.presentDay(24, std::nullopt, std::nullopt, false);
  summon(day);
  // The receipt's ledgers are read on a worker the first time.
  ASSERT_TRUE(planned(day));
  auto* receipt = dynamic_cast<LedgerCardView*>(drawer.hostedCard());
  ASSERT_NE(receipt, nullptr);
  QTest::qWait(100);
  EXPECT_EQ(drawer.hostedCard(), receipt);
  EXPECT_FALSE(presenter.lastText());
}

// The receipt (the evening's first summon and the card's link) shows what was last read at
// once while its files are unchanged, and reads the ledgers on a worker only after a change.
TEST_F(DayCardOnDisplay, AReceiptShowsWhatWasReadAtOnceAndReadsOnlyAChange) {
  clock.set(*parseIso("2026-07-17T19:00:00Z"));
  ResolutionLedger(workspace).resolve("acme", "Send Ana the deck",
                                      CommitmentResolution::Status::done, std::nullopt,
                                      "2026-07-17T11:00:00Z");
  struct Case {
    std::string name;
    std::function<void()> change;
    bool reads;
    QStringList lines;
  };
  const QStringList one{"Acme \u2014 cleared \"Send Ana the deck\""};
  const QStringList two{"Blue Harbor \u2014 cleared \"Ana sends the quote\"",
                        "Acme \u2014 cleared \"Send Ana the deck\""};
  const QStringList renamed{"Blue Harbor \u2014 cleared \"Ana sends the quote\"",
                            "Acme Holdings \u2014 cleared \"Send Ana the deck\""};
  const std::vector<Case> cases = {
      {"the first receipt", [] {}, true, one},
      {"at rest", [] {}, false, one},
      {"at rest again", [] {}, false, one},
      {"a verdict written elsewhere",
       [&] {
         ResolutionLedger(workspace).resolve("blue", "Ana sends the quote",
                                             CommitmentResolution::Status::done, std::nullopt,
                                             "2026-07-17T12:00:00Z");
       },
       true, two},
      {"an hour later with nothing new", [&] { clock.set(*parseIso("2026-07-17T20:00:00Z")); },
       false, two},
      {"a space renamed",
       [&] { std::ofstream(workspace.spaceDir("acme") / "SPACE.md") << "# Acme Holdings\n"; }, true,
       renamed},
      {"at rest after it", [] {}, false, renamed},
  };
  int reads = 0;
  for (const auto& c : cases) {
    c.change();
    // The evening's first summon, then the card's link: both the same way.
    defaults.remove(EveningReceipt::lastShownDayKey);
    for (const bool link : {false, true}) {
      day.presentDay(90, std::nullopt, link ? std::optional(DayCardMode::receipt) : std::nullopt,
                     true);
      auto* receipt = dynamic_cast<LedgerCardView*>(drawer.hostedCard());
      // At rest it is up before the event loop runs: nothing was waited for.
      EXPECT_EQ(receipt != nullptr, !c.reads || link) << c.name << link;
      ASSERT_TRUE(planned(day));
      receipt = dynamic_cast<LedgerCardView*>(drawer.hostedCard());
      ASSERT_NE(receipt, nullptr) << c.name << link;
      EXPECT_EQ(receipt->lines(), c.lines) << c.name << link;
      if (c.reads && !link) ++reads;
      EXPECT_EQ(day.receiptReads(), reads) << c.name << link;
      EXPECT_EQ(defaults.optionalString(EveningReceipt::lastShownDayKey), "2026-07-17");
      ASSERT_TRUE(settled());
      ASSERT_TRUE(closed());
    }
  }
}

TEST_F(DayCardOnDisplay, AWorkedEmptyDayShowsTheDoneCard) {
  test::TempDir emptyDir;
  Workspace empty(emptyDir.path());
  observations = 10;
  DayCardPresenter quiet({empty, defaults, presenter, systemLog, &clock,
                          [this] { return observations; }, nullptr, nullptr, nullptr});
  summon(quiet);
  ASSERT_TRUE(planned(quiet));
  auto* done = dynamic_cast<HudCard*>(drawer.hostedCard());
  ASSERT_NE(done, nullptr);
  EXPECT_TRUE(done->model().doneShown());
  EXPECT_EQ(done->accessibleName(), "Good morning");
  observations = 9;
  presenter.hide();  // a notice never replaces a card of higher rank
  summon(quiet);
  ASSERT_TRUE(planned(quiet));
  EXPECT_EQ(presenter.lastText(),
            "Lumo is warming up\nWatching your day \u2014 first read in a couple of hours.");
}

TEST_F(DayCardOnDisplay, TheEvidencePassRebuildsTheCardOnceWithItsQuotes) {
  const DayJournal journal = journalQuotingTheDeck();
  DayCardPresenter withEvidence({workspace, defaults, presenter, systemLog, &clock,
                                 [this] { return observations; }, nullptr, nullptr, nullptr,
                                 [journal] { return std::optional<DayJournal>(journal); }});
  // Two summons at once: only the second one's pass may rebuild.
  summon(withEvidence);
  summon(withEvidence);
  ASSERT_TRUE(planned(withEvidence));
  ASSERT_TRUE(QTest::qWaitFor([&] { return withEvidence.evidencePassesRunning() == 0; }, 10000));
  EXPECT_EQ(withEvidence.evidenceRebuilds(), 1);
  HudCard* card = withEvidence.presentedDayCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(drawer.hostedCard(), card);
  const auto& rows = card->model().rows();
  const auto deck = std::find_if(rows.begin(), rows.end(), [](const HudCardModel::Row& r) {
    return r.item.description == "Send Ana the deck";
  });
  ASSERT_NE(deck, rows.end());
  ASSERT_TRUE(deck->item.citation);
  EXPECT_EQ(deck->item.citation->quote, "I'll send Ana the deck tomorrow");
  EXPECT_EQ(deck->item.provenance, "Jul 16");
  CitationChip* chip = card->rowView(static_cast<std::size_t>(deck - rows.begin()))->chip();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->accessibleName(), "View evidence \u2014 Jul 16");
}

TEST_F(DayCardOnDisplay, ARecentCallRowReopensItsCallUntilItIsPruned) {
  auto history = std::make_shared<FixtureCallHistory>();
  CallRecord call;
  call.startedAt = "2026-07-17T08:00:00Z";
  call.endedAt = "2026-07-17T08:42:00Z";
  call.artifact.spaceID = "acme";
  call.artifact.spaceDisplay = "Acme";
  call.artifact.commitmentsMine.resize(1);
  CallRecord old = call;
  old.startedAt = "2026-07-15T08:00:00Z";
  old.endedAt = "2026-07-15T08:10:00Z";
  history->calls = {call, old};
  std::vector<std::string> reopened;
  DayCardPresenter withCalls({workspace, defaults, presenter, systemLog, &clock,
                              [this] { return observations; }, nullptr, nullptr, nullptr, nullptr,
                              history,
                              [&](const CallRecord& r) { reopened.push_back(r.startedAt); }});
  HudCard* card = summonedCard(withCalls);
  ASSERT_NE(card, nullptr);
  const auto& rows = card->model().rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].item.description, "Earlier today \u00b7 Acme \u00b7 42m \u2014 1 you owe");
  EXPECT_TRUE(rows[0].isInfo);
  for (const auto& r : rows) EXPECT_NE(r.item.space, old.startedAt);

  // Done and dismiss keys leave an informational row alone; Return reopens its call.
  ASSERT_TRUE(card->model().focusRow(call.startedAt, rows[0].item.description));
  key(Qt::Key_D);
  key(Qt::Key_X);
  EXPECT_FALSE(rows[0].resolved);
  EXPECT_TRUE(ResolutionLedger(workspace).all().empty());
  key(Qt::Key_Return);
  EXPECT_EQ(reopened, std::vector<std::string>{call.startedAt});

  // Pruned since the summon: nothing to reopen.
  history->calls = {old};
  key(Qt::Key_Return);
  EXPECT_EQ(reopened.size(), 1u);
}

TEST_F(DayCardOnDisplay, ACaughtPromiseIsARowThatDoneClosesAndJournals) {
  TypedField field;
  NoCatchCards cards;
  NoDrafts drafts;
  PromiseWatch watch(workspace, field, cards, drafts, clock);
  field.text = "I'll send the revised deck to Marta on friday";
  watch.watch(std::string("acme"), false);
  ASSERT_EQ(watch.loop().open().size(), 1u);
  DayCardPresenter withPromises({workspace, defaults, presenter, systemLog, &clock,
                                 [this] { return observations; }, nullptr, nullptr, nullptr,
                                 nullptr, std::make_shared<NoCallHistory>(), nullptr, &watch});
  HudCard* card = summonedCard(withPromises);
  ASSERT_NE(card, nullptr);
  const auto& rows = card->model().rows();
  const auto promise = std::find_if(rows.begin(), rows.end(), [](const HudCardModel::Row& r) {
    return r.item.provenance == std::optional<std::string>("caught as you typed");
  });
  ASSERT_NE(promise, rows.end());
  EXPECT_EQ(promise->item.body.text, "Send the revised deck to Marta");
  EXPECT_EQ(promise->item.dateText, "you said friday");

  ASSERT_TRUE(card->model().focusRow("acme", promise->item.description));
  key(Qt::Key_X);  // dismissed: closed, nothing journaled
  EXPECT_TRUE(watch.loop().open().empty());
  EXPECT_EQ(DayJournal(workspace.promiseJournalDir()).day("2026-07-17").size(), 1u);  // caught

  // Caught again and checked off from the next card: a "fulfilled" record.
  field.text = "I'll call Ana about the venue tomorrow";
  clock.set(*parseIso("2026-07-17T10:05:00Z"));
  watch.watch(std::string("acme"), false);
  ASSERT_EQ(watch.loop().open().size(), 1u);
  card = summonedCard(withPromises);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->model().focusRow("acme", watch.loop().open().front().description));
  key(Qt::Key_D);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.loop().open().empty(); }, 3000));
  const auto records = DayJournal(workspace.promiseJournalDir()).day("2026-07-17");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records.back().title, "fulfilled");
  EXPECT_EQ(records.back().space, "acme");
}

TEST_F(DayCardOnDisplay, AnEvidenceJumpOpensWhatBacksTheRowEvenAfterTheEveningHour) {
  // The card on screen has no evidence for its rows yet: the jump says so honestly.
  HudCard* plain = summonedCard(day);
  ASSERT_NE(plain, nullptr);
  day.showObligationEvidence("acme", "Renew the domain");
  const auto& rows = plain->model().rows();
  ASSERT_GE(plain->model().selection(), 0);
  const auto selected = static_cast<std::size_t>(plain->model().selection());
  EXPECT_EQ(rows[selected].item.description, "Renew the domain");
  QWidget* note = plain->rowView(selected)->honestNote();
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->accessibleName().toStdString(), EvidenceJump::honestNoteText);
  note->close();
  EXPECT_EQ(plain->focusAndOpenEvidence("nowhere", "x"), EvidenceJump::Target::honestNone);

  // No card up, after the evening hour: the plan (never the receipt) is summoned, and once
  // its evidence is in the quote opens.
  presenter.hide();
  clock.set(*parseIso("2026-07-17T19:00:00Z"));
  const DayJournal journal = journalQuotingTheDeck();
  DayCardPresenter withEvidence({workspace, defaults, presenter, systemLog, &clock,
                                 [this] { return observations; }, nullptr, nullptr, nullptr,
                                 [journal] { return std::optional<DayJournal>(journal); }});
  withEvidence.showObligationEvidence("acme", "Send Ana the deck");
  EXPECT_FALSE(defaults.optionalString(EveningReceipt::lastShownDayKey));
  ASSERT_TRUE(QTest::qWaitFor([&] { return withEvidence.evidenceRebuilds() == 1; }, 10000));
  HudCard* card = withEvidence.presentedDayCard();
  ASSERT_NE(card, nullptr);
  const auto at = static_cast<std::size_t>(card->model().selection());
  EXPECT_EQ(card->model().rows()[at].item.description, "Send Ana the deck");
  CitationChip* chip = card->rowView(at)->chip();
  ASSERT_NE(chip, nullptr);
  ASSERT_NE(chip->popover(), nullptr);
  EXPECT_TRUE(chip->popover()->isVisible());
  chip->popover()->close();
}

TEST_F(DayCardOnDisplay, ACommitmentHeardOnACallOpensItsTranscriptAtTheSegment) {
  const std::string file = "2026-07-15T15-04-50Z-acme.json";
  StoredCommitment heard = owe("Send the signed SOW", "2026-07-18");
  heard.sourceFile = "call";
  heard.originCallFile = file;
  heard.originSegmentIndex = 2;
  StoredCommitment pruned = owe("Call the printer", "2026-07-18");
  pruned.originCallFile = "2026-07-01T09-00-00Z-acme.json";
  pruned.originSegmentIndex = 0;
  FileMemoryStore(workspace).replaceCommitments("acme", {heard, pruned});
  const auto history = std::make_shared<CallHistoryStore>(workspace);
  std::filesystem::create_directories(history->dir());
  std::ofstream(history->dir() / file) << "{}";

  const DayJournal journal = sealedJournal();
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> opened;
  DayCardPresenter withCalls({workspace, defaults, presenter, systemLog, &clock,
                              [this] { return observations; }, nullptr, nullptr, nullptr,
                              [journal] { return std::optional<DayJournal>(journal); }, history,
                              nullptr, nullptr,
                              [&](const std::string& f, std::optional<std::int64_t> segment) {
                                opened.emplace_back(f, segment);
                              }});
  // The jump waits for the evidence pass, then opens the transcript, which outranks any quote.
  withCalls.showObligationEvidence("acme", "Send the signed SOW");
  ASSERT_TRUE(QTest::qWaitFor([&] { return withCalls.evidenceRebuilds() == 1; }, 10000));
  using Opened = decltype(opened);
  EXPECT_EQ(opened, (Opened{{file, 2}}));

  HudCard* card = withCalls.presentedDayCard();
  ASSERT_NE(card, nullptr);
  const auto& rows = card->model().rows();
  const auto find = [&](const std::string& description) {
    return static_cast<std::size_t>(std::find_if(rows.begin(), rows.end(),
                                                 [&](const HudCardModel::Row& r) {
                                                   return r.item.description == description;
                                                 }) -
                                    rows.begin());
  };
  const std::size_t at = find("Send the signed SOW");
  ASSERT_LT(at, rows.size());
  EXPECT_TRUE(rows[at].hasCallChip);
  ASSERT_NE(card->rowView(at)->chip(), nullptr);
  EXPECT_EQ(rows[at].item.callOrigin->dateText, "Jul 15");
  // The evidence key on the selected row opens it again.
  key(Qt::Key_V);
  EXPECT_EQ(opened, (Opened{{file, 2}, {file, 2}}));

  // A call the history no longer holds gives the row no call chip.
  const std::size_t gone = find("Call the printer");
  ASSERT_LT(gone, rows.size());
  EXPECT_FALSE(rows[gone].hasCallChip);
}

TEST_F(DayCardOnDisplay, KeepReDatesAStaleRowAndUndoPutsTheOldDateBack) {
  auto items = acme();
  items.push_back(owe("Ship the deck", "2026-07-01"));
  FileMemoryStore(workspace).replaceCommitments("acme", items);
  HudCard* card = summonedCard(day);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->model().focusRow("acme", "Ship the deck"));
  key(Qt::Key_Return);
  const auto due = [&] {
    for (const auto& c : acme())
      if (c.description == "Ship the deck") return c.dueDate.value_or("");
    return std::string();
  };
  EXPECT_EQ(due(), "2026-07-17");
  card->model().undo();
  ASSERT_TRUE(planned(day));
  EXPECT_EQ(due(), "2026-07-01");
}

TEST_F(DayCardOnDisplay, StagedProposalsAreReviewedAndTheLastActionUndoes) {
  const auto staged = owe("Hire a designer", std::nullopt);
  const auto store = std::make_shared<FileMemoryStore>(workspace);
  const PendingStore pending(workspace, store);
  pending.stage("acme", {staged});
  const auto queued = pending.list("acme");
  HudCard* card = summonedCard(day);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->model().focusRow("acme", "Hire a designer"));

  // Keep, then undo: the proposal goes back to the queue and leaves the store.
  key(Qt::Key_D);
  ASSERT_TRUE(QTest::qWaitFor([&] { return acme().size() == 4; }, 3000));
  EXPECT_TRUE(pending.list("acme").empty());
  QPointer<HudCard> before(card);
  card->model().undo();
  ASSERT_TRUE(planned(day));
  EXPECT_EQ(acme().size(), 3u);
  EXPECT_EQ(pending.list("acme"), queued);
  // The card is presented again, read afresh, and summoned for the operator.
  card = day.presentedDayCard();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(before.isNull() || before.data() != card);
  EXPECT_EQ(drawer.hostedCard(), static_cast<PresentedSurface*>(card));

  // A done row comes back on undo too.
  ASSERT_TRUE(card->model().focusRow("acme", "Send Ana the deck"));
  key(Qt::Key_D);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ResolutionLedger(workspace).all().empty(); }, 3000));
  card->model().undo();
  ASSERT_TRUE(planned(day));
  EXPECT_FALSE(ResolutionLedger(workspace).isHidden("acme", "Send Ana the deck", "2026-07-17"));
}

// Hundreds of stale rows: the card makes the first page of them, and its "more" row pages
// the next ones in on a card planned again.
TEST_F(DayCardOnDisplay, ALongSectionShowsItsFirstRowsAndMorePagesInTheNext) {
  addStaleRows(300);
  const auto staleRows = [](HudCard& card) {
    return std::count_if(
        card.model().rows().begin(), card.model().rows().end(),
        [](const HudCardModel::Row& r) { return r.item.description.rfind("Old task ", 0) == 0; });
  };
  HudCard* card = summonedCard(day);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(staleRows(*card), 8);
  const auto more = card->moreRows();
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0]->text(), "292 more\u2026");
  QTest::mouseClick(more[0], Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return day.presentedDayCard() != card; }, 20000));
  ASSERT_TRUE(planned(day));
  card = day.presentedDayCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(staleRows(*card), 16);
  ASSERT_EQ(card->moreRows().size(), 1u);
  EXPECT_EQ(card->moreRows()[0]->text(), "284 more\u2026");
  EXPECT_EQ(drawer.hostedCard(), static_cast<PresentedSurface*>(card));
}

// A card built again under the person's keyboard (here the next page of a long section)
// keeps the keyboard on the same control of the same row, or on the same corner control:
// Tab goes on from there. Before, the keyboard fell to the card's top, its ring gone.
TEST_F(DayCardOnDisplay, ACardBuiltAgainKeepsTheKeyboardOnTheSameControl) {
  addStaleRows(300);
  struct Case {
    const char* name;
    std::function<QWidget*(HudCard&)> place;
  };
  const auto rowControl = [](std::size_t row, std::size_t stop) {
    return [row, stop](HudCard& card) -> QWidget* {
      std::vector<QWidget*> stops;
      for (auto* b : card.rowView(row)->findChildren<ClickView*>())
        if ((b->focusPolicy() & Qt::TabFocus) && b->isVisibleTo(card.rowView(row)))
          stops.push_back(b);
      if (stops.empty()) return nullptr;
      return stops[std::min(stop, stops.size() - 1)];
    };
  };
  const std::vector<Case> cases = {
      {"the first row's first control", rowControl(0, 0)},
      {"the second row's second control", rowControl(1, 1)},
      {"a later row's last control", rowControl(5, 99)},
      {"the gear", [](HudCard& card) -> QWidget* { return card.gearButton(); }},
      {"\u2715", [](HudCard& card) -> QWidget* { return card.closeButton(); }},
  };
  // Where the keyboard is: the row's item and the control's name, or the control's name.
  const auto where = [](HudCard& card, QWidget* w) {
    std::string row;
    for (QWidget* up = w; up && up != &card; up = up->parentWidget())
      if (auto* r = qobject_cast<BriefRow*>(up)) row = card.model().rows()[r->index()].item.key();
    const QVariant name = w->property("controlName");
    return row + " / " + (name.isValid() ? name.toString() : w->objectName()).toStdString();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HudCard* card = summonedCard(day);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(activated());
    QWidget* control = c.place(*card);
    ASSERT_NE(control, nullptr);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), control);
    const std::string before = where(*card, control);
    card = rebuiltByTheNextPage(day, card);
    ASSERT_NE(card, nullptr) << "no next page built the card again";
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now && card->isAncestorOf(now))
        << "the keyboard left the card's controls for "
        << (now ? now->metaObject()->className() : "nothing");
    EXPECT_EQ(where(*card, now), before);
    drawer.dismissCard();
  }
}

// The undo line of the action just taken stays on a card built again meanwhile, and so does
// the keyboard on its pill: Space there still takes the action back.
TEST_F(DayCardOnDisplay, ACardBuiltAgainKeepsTheUndoLineAndItsPill) {
  addStaleRows(300);
  HudCard* card = summonedCard(day);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(activated());
  ASSERT_TRUE(card->model().focusRow("acme", "Book the venue"));
  key(Qt::Key_S);
  ASSERT_EQ(SnoozeLedger(workspace).snoozedToday("2026-07-17").size(), 1u);
  ASSERT_TRUE(card->model().undoVisible());
  const std::string undoText = card->model().undoText();
  QWidget* pill = card->findChild<QWidget*>("undo");
  ASSERT_NE(pill, nullptr);
  pill->setFocus(Qt::TabFocusReason);
  card = rebuiltByTheNextPage(day, card);
  ASSERT_NE(card, nullptr) << "no next page built the card again";
  EXPECT_TRUE(card->model().undoVisible());
  EXPECT_EQ(card->model().undoText(), undoText);
  QWidget* now = QApplication::focusWidget();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->objectName().toStdString(), "undo");
  QTest::keyClick(now, Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return SnoozeLedger(workspace).snoozedToday("2026-07-17").empty(); }, 5000));
  drawer.dismissCard();
}

}  // namespace
}  // namespace lumo
