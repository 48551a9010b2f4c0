// The island and the day card inside the launched delegate, on the test display.
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/obligations/PromiseWatch.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QWidget>
#include <QtConcurrent>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/AppDelegate.hpp"
#include "app/cards/BriefRow.hpp"
#include "app/cards/CardLabels.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/HealthCardView.hpp"
#include "app/cards/HudCard.hpp"
#include "app/cards/LedgerCardView.hpp"
#include "app/cards/WeekCardView.hpp"
#include "app/island/ActivityToast.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/FrameTicker.hpp"
#include "app/island/LiveNotch.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/NotchPanelContent.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/perception/PerceptionRunner.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/platform/keyring/Keyring.hpp"
#include "app/platform/session/DesktopWindows.hpp"
#include "app/platform/x11/X11Focus.hpp"
#include "app/platform/x11/X11WindowPid.hpp"
#include "app/testing/DayOperator.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/XcbFrame.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/ui-models/EveningReceipt.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

// A card's widget wherever it is drawn, once it is on screen.
HudCard* shown(const char* name) {
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->objectName() == name && w->isVisible()) return dynamic_cast<HudCard*>(w);
  }
  return nullptr;
}
HudCard* shownDayCard() { return shown("dayCard"); }

class AppDelegateIslandTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  }
  void TearDown() override { delegate_.reset(); }
  // The session's keyring, where there is one: without the journal key Lumo says it waits
  // for the keyring, which is not what these tests look at.
  std::unique_ptr<KeychainStore> keychain_;

  AppDelegate& launch(bool preview = false) {
    std::filesystem::create_directories(dir_.path() / "ws" / "agent");
    writeFileAtomically(dir_.path() / "ws" / "agent" / "onboarded.flag", "");
    AppServices services;
    services.workspaceRoot = dir_.path() / "ws";
    services.defaults = &defaults_;
    if (preview) services.previewName = "island";
    if (std::getenv("LUMO_TEST_KEYRING")) {
      keychain_ = std::make_unique<KeychainStore>(Keyring("mx.tovel.lumo.test-" + newUuid()));
      services.keychain = keychain_.get();
    }
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }

  // Open promises (two unless said), so the day card has rows rather than the warming-up
  // notice.
  void owe(const std::vector<const char*>& whats = {"Send Ana the deck", "Renew the domain"}) {
    Workspace workspace(dir_.path() / "ws");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    std::vector<StoredCommitment> promises;
    for (const char* what : whats) {
      StoredCommitment c;
      c.description = what;
      c.direction = "i_owe";
      c.sourceFile = "journal:2026-07-16";
      c.observedAt = "2026-07-16T09:00:00Z";
      promises.push_back(c);
    }
    FileMemoryStore(workspace).replaceCommitments("acme", promises);
  }

  test::TempDir dir_;
  InMemoryDefaults defaults_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateIslandTest, TheSummonChordShowsTheDayCardInTheDrawer) {
  // The evening receipt was shown today: a summons opens the plan at any hour.
  defaults_.set(EveningReceipt::lastShownDayKey, localDayKey(std::chrono::system_clock::now()));
  AppDelegate& app = launch();
  ASSERT_NE(app.island(), nullptr);
  ASSERT_NE(app.island()->dayCard(), nullptr);
  ASSERT_TRUE(app.summonHotkey() && app.summonHotkey()->isRegistered());
  owe();
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+alt+k"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([] { return shownDayCard() != nullptr; }, 5000));
  QWidget* card = shownDayCard();
  EXPECT_EQ(card, app.island()->dayCard()->presentedDayCard());
  EXPECT_EQ(app.island()->drawer().hostedCard(), app.island()->dayCard()->presentedDayCard());
  EXPECT_TRUE(app.island()->drawer().panel().isAncestorOf(card));
}

// The summon key from another program's text field: the card takes every key, whatever
// its rows, until Esc closes it.
TEST_F(AppDelegateIslandTest, TheSummonedCardTakesEveryKeyUntilEsc) {
  defaults_.set(EveningReceipt::lastShownDayKey, localDayKey(std::chrono::system_clock::now()));
  AppDelegate& app = launch();
  ASSERT_TRUE(app.summonHotkey() && app.summonHotkey()->isRegistered());
  owe({"Send Ana the deck", "Renew the domain", "Book the venue"});
  test::Probe probe({"--title", "Notes", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  probe.activate();
  const Workspace workspace(dir_.path() / "ws");
  const auto today = [] { return localDayKey(std::chrono::system_clock::now()); };
  const auto snoozed = [&] { return SnoozeLedger(workspace).snoozedToday(today()).size(); };
  NotchPanel& panel = app.island()->drawer().panel();
  const auto keyed = [&] {
    return QTest::qWaitFor([&] { return shownDayCard() != nullptr && panel.isActiveWindow(); },
                           10000);
  };
  const auto key = [](const char* name) {
    return QProcess::execute("xdotool", {"key", "--delay", "60", name}) == 0;
  };

  ASSERT_TRUE(key("ctrl+alt+k"));
  ASSERT_TRUE(keyed()) << "the summoned card has no decision and must take the keyboard";
  // The first row is chosen as the card opens: the letters act on it at once.
  ASSERT_TRUE(key("d"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ResolutionLedger(workspace).all().empty(); }, 5000));
  ASSERT_TRUE(key("s"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return snoozed() == 1; }, 5000));
  // Undo shows the card again, holding the keyboard again.
  ASSERT_TRUE(key("z"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return snoozed() == 0; }, 5000));
  ASSERT_TRUE(keyed());
  // The arrows still move the choice.
  ASSERT_TRUE(key("Down"));
  ASSERT_TRUE(key("s"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return snoozed() == 1; }, 5000));
  ASSERT_TRUE(key("Escape"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return app.island()->drawer().hostedCard() == nullptr; }, 5000));
  EXPECT_EQ(probe.fieldText(), "") << "a key meant for the card reached the window in front";
  // The keyboard is back where the person was: what they type next lands in the field.
  ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "60", "back"}), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return probe.fieldText() == "back"; }, 5000))
      << "typed after Esc: \"" << probe.fieldText().value_or("") << "\"";
}

xcb_window_t inputFocus();
xcb_window_t activeWindow();

// Every holder of the X input focus seen while sampling, with when: a run that loses keys
// names the window they went to (one of Lumo's by its object name).
class FocusLog {
 public:
  FocusLog() { clock_.start(); }
  void sample() {
    const xcb_window_t now = inputFocus();
    const qint64 at = clock_.elapsed();
    if (spans_.empty() || spans_.back().window != now) spans_.push_back(holder(now, at));
    spans_.back().lastMs = at;
  }
  // The first holder is the one the person typed into before the launch.
  std::string str() const {
    std::ostringstream out;
    for (const Span& s : spans_) {
      out << "\n  0x" << std::hex << s.window << std::dec;
      if (s.window == spans_.front().window) out << " (the field's, before the launch)";
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (s.window != XCB_NONE && w->internalWinId() == s.window)
          out << " (Lumo's " << w->metaObject()->className() << " \""
              << w->objectName().toStdString() << "\")";
      }
      if (s.pid) out << " of process " << *s.pid << " \"" << s.program << "\"";
      out << " seen " << s.firstMs << "-" << s.lastMs << " ms";
    }
    return out.str();
  }

 private:
  struct Span {
    xcb_window_t window;
    qint64 firstMs;
    qint64 lastMs;
    std::optional<int> pid;  // read when first seen: the window may be gone by the report
    std::string program;
  };
  static Span holder(xcb_window_t window, qint64 at) {
    Span s{window, at, at, std::nullopt, {}};
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT) return s;
    xcb_connection_t* c =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    s.pid = x11WindowPid(c, window, XCB_ATOM_NONE);
    if (s.pid) {
      std::ifstream comm("/proc/" + std::to_string(*s.pid) + "/comm");
      std::getline(comm, s.program);
    }
    return s;
  }
  QElapsedTimer clock_;
  std::vector<Span> spans_;
};

// A person types at a steady pace into another program's field while Lumo launches with
// staged proposals and pushes its day card: every character lands in the field, and the
// letters the card acts on (d, s, z, x) act on nothing.
void typeWhileTheCardIsPushed(AppDelegateIslandTest& t, const char* program,
                              const QStringList& field) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
  t.defaults_.set(EveningReceipt::lastShownDayKey, localDayKey(std::chrono::system_clock::now()));
  const Workspace workspace(t.dir_.path() / "ws");
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  std::vector<StoredCommitment> proposals;
  for (const char* what : {"Send Dana the signed contract", "Book the venue"}) {
    StoredCommitment c;
    c.description = what;
    c.direction = "i_owe";
    proposals.push_back(c);
  }
  PendingStore(workspace, nullptr).stage("acme", proposals);
  test::Probe probe(QStringList{"--title", "Typing"} + field, program);
  ASSERT_TRUE(probe.ok());
  probe.activate();
  ASSERT_EQ(probe.fieldText(), "");
  FocusLog focus;
  focus.sample();
  AppDelegate& app = t.launch();
  const QString chunk = "dozens of boxes sit idle; dispatch six zebras. ";
  QString typed;
  int chunksAfterPush = 0;
  bool pushed = false;
  for (int i = 0; i < 40 && chunksAfterPush < 3; ++i) {
    QProcess typist;
    typist.start("xdotool", {"type", "--delay", "40", chunk});
    ASSERT_TRUE(typist.waitForStarted(5000));
    // The app's events run while the person types.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          focus.sample();
          return typist.state() == QProcess::NotRunning;
        },
        30000));
    typed += chunk;
    pushed = pushed || shownDayCard() != nullptr;
    if (pushed) ++chunksAfterPush;
  }
  ASSERT_TRUE(pushed) << "the day card was never pushed";
  ASSERT_NE(app.island(), nullptr);
  QTest::qWaitFor([&] { return probe.fieldText() == typed.toStdString(); }, 5000);
  const std::string landed = probe.fieldText().value_or("");
  std::cout << "lumo \u27eb typing: " << std::max<long>(0, long(typed.size()) - long(landed.size()))
            << " of " << typed.size()
            << " characters lost while the card was pushed; the keyboard's holders meanwhile:"
            << focus.str() << "\n";
  EXPECT_EQ(landed, typed.toStdString()) << "where the keys went: the holders above";
  EXPECT_EQ(PendingStore(workspace, nullptr).list("acme").size(), 2u) << "a proposal was acted on";
  EXPECT_TRUE(FileMemoryStore(workspace).commitments("acme").empty()) << "a proposal was kept";
  EXPECT_TRUE(ResolutionLedger(workspace).all().empty()) << "a row was marked done";
  EXPECT_TRUE(
      SnoozeLedger(workspace).snoozedToday(localDayKey(std::chrono::system_clock::now())).empty())
      << "a row was snoozed";
}

TEST_F(AppDelegateIslandTest, TypingInAQtFieldGoesOnWhileTheDayCardIsPushed) {
  typeWhileTheCardIsPushed(*this, LUMO_WINDOW_PROBE, {"--edit", "", "--focus-edit"});
}

TEST_F(AppDelegateIslandTest, TypingInAGtkFieldGoesOnWhileTheDayCardIsPushed) {
  typeWhileTheCardIsPushed(*this, LUMO_GTK_PROBE, {"--entry", "", "--focus-edit"});
}

// The card's buttons by keys alone: Tab reaches them (the keyboard's place ringed), Return
// and Space press the one reached, and the card's own keys still work meanwhile.
TEST_F(AppDelegateIslandTest, TheDayCardsButtonsAreReachedByTabAndPressedByKeys) {
  defaults_.set(EveningReceipt::lastShownDayKey, localDayKey(std::chrono::system_clock::now()));
  AppDelegate& app = launch();
  ASSERT_TRUE(app.summonHotkey() && app.summonHotkey()->isRegistered());
  owe({"Send Ana the deck", "Renew the domain", "Book the venue"});
  test::Probe probe({"--title", "Notes", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  probe.activate();
  const Workspace workspace(dir_.path() / "ws");
  const auto snoozed = [&] {
    return SnoozeLedger(workspace)
        .snoozedToday(localDayKey(std::chrono::system_clock::now()))
        .size();
  };
  const auto key = [](const char* name) {
    return QProcess::execute("xdotool", {"key", "--delay", "60", name}) == 0;
  };
  NotchPanel& panel = app.island()->drawer().panel();
  DayCardPresenter* presenter = app.island()->dayCard();
  const auto settled = [&] {
    return QTest::qWaitFor(
        [&] {
          return shownDayCard() != nullptr && panel.isActiveWindow() &&
                 presenter->plansRunning() == 0 && presenter->evidencePassesRunning() == 0;
        },
        10000);
  };
  ASSERT_TRUE(key("ctrl+alt+k"));
  ASSERT_TRUE(settled());
  // What the focused control does ("Remind me later"); its accessible name adds its row.
  const auto focusedName = [] {
    QWidget* w = QApplication::focusWidget();
    if (!w) return std::string();
    const QVariant action = w->property("controlName");
    return (action.isValid() ? action.toString() : w->accessibleName()).toStdString();
  };
  // Tab until the keyboard is on a row's "Later" button; each stop is one of the card's.
  // Each Tab is read once it has moved the focus: read earlier, a loaded display would
  // still deliver the Tabs already sent after the name matched, and the next key would
  // press another button.
  const auto tabTo = [&](const std::string& name) {
    for (int i = 0; i < 40; ++i) {
      QWidget* before = QApplication::focusWidget();
      if (!key("Tab")) return false;
      (void)QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000);
      QWidget* w = QApplication::focusWidget();
      if (!w || !shownDayCard() || !shownDayCard()->isAncestorOf(w)) return false;
      if (focusedName() == name) return true;
    }
    return false;
  };
  // Where the keyboard went when a Tab left no focus in the card.
  const auto xFocus = [&] {
    std::ostringstream out;
    out << " (X focus 0x" << std::hex << inputFocus() << ", active 0x" << activeWindow()
        << ", the card's panel 0x" << panel.internalWinId() << std::dec << ", panel active "
        << panel.isActiveWindow() << ")";
    return out.str();
  };
  ASSERT_TRUE(tabTo("Remind me later")) << "stopped at \"" << focusedName() << "\"" << xFocus();
  QWidget* later = QApplication::focusWidget();
  EXPECT_TRUE(later->hasFocus());
  // Ringed: the button draws something where, unfocused, it draws nothing.
  const QImage ringed = later->grab().toImage();
  const QColor accent = Palette::accent();
  bool drawn = false;
  for (int y = 0; y < ringed.height() && !drawn; ++y)
    for (int x = 0; x < ringed.width() && !drawn; ++x) {
      const QColor c = ringed.pixelColor(x, y);
      drawn = c.alpha() > 128 && std::abs(c.red() - accent.red()) +
                                         std::abs(c.green() - accent.green()) +
                                         std::abs(c.blue() - accent.blue()) <
                                     60;
    }
  EXPECT_TRUE(drawn) << "no focus ring on the button the keyboard is on";
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return snoozed() == 1; }, 5000));
  // The undo line's pill is reached by Tab too, and Space presses it. The line shows for
  // 5 s: the Tabs to its pill go in one burst, as a person's do. One xdotool per Tab, read
  // one by one, outlasted the line on a loaded machine and walked on past where it had been.
  const auto nameOf = [](QWidget* w) {
    const QVariant action = w->property("controlName");
    return (action.isValid() ? action.toString() : w->accessibleName()).toStdString();
  };
  int tabs = 0;
  {
    HudCard* card = shownDayCard();
    ASSERT_NE(card, nullptr);
    QWidget* at = QApplication::focusWidget();
    ASSERT_TRUE(at && card->isAncestorOf(at)) << xFocus();
    for (QWidget* w = at->nextInFocusChain(); w != at && tabs < 40; w = w->nextInFocusChain()) {
      if (!card->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() ||
          !w->isEnabled())
        continue;
      ++tabs;
      if (nameOf(w) == "Undo Ctrl+Z") break;
    }
  }
  QStringList burst{"key", "--delay", "60"};
  for (int i = 0; i < tabs; ++i) burst << "Tab";
  ASSERT_EQ(QProcess::execute("xdotool", burst), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return focusedName() == "Undo Ctrl+Z"; }, 5000))
      << tabs << " Tabs stopped at \"" << focusedName() << "\"" << xFocus();
  ASSERT_TRUE(key("space"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return snoozed() == 0; }, 5000));
  // With a button reached, the arrows and letters are still the card's.
  ASSERT_TRUE(settled());
  ASSERT_TRUE(tabTo("Remind me later"));
  ASSERT_TRUE(key("Down"));
  ASSERT_TRUE(key("d"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !ResolutionLedger(workspace).all().empty(); }, 5000));
  ASSERT_TRUE(key("Escape"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return app.island()->drawer().hostedCard() == nullptr; }, 5000));
  EXPECT_EQ(probe.fieldText(), "") << "a key meant for the card reached the window in front";
}

// The drawer hangs below the tray mark: with a card up, the mark still takes the click
// that hides the card, and its right click still opens the menu.
TEST_F(AppDelegateIslandTest, TheMarkStaysClickableUnderACard) {
  defaults_.set(EveningReceipt::lastShownDayKey, localDayKey(std::chrono::system_clock::now()));
  AppDelegate& app = launch();
  ASSERT_NE(app.statusItem(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QRect g = app.statusItem()->geometry();
        return g.isValid() && g.x() > 0;
      },
      10000))
      << "the tray reports no place for the mark";
  owe();
  app.island()->dayCard()->presentDay(90, std::nullopt, DayCardMode::plan, true);
  ASSERT_TRUE(QTest::qWaitFor([] { return shownDayCard() != nullptr; }, 5000));
  NotchIsland& drawer = app.island()->drawer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer.ticker().isRunning(); }, 5000));
  const QRect mark = app.statusItem()->geometry();
  const QRect frame = test::xcbFrame(drawer.panel());
  EXPECT_FALSE(frame.intersects(mark))
      << "drawer " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
      << " over mark " << mark.x() << "," << mark.y();
  EXPECT_GT(frame.top(), mark.bottom());

  const auto clickMark = [&](int button) {
    return test::Probe::xdotool({"mousemove", QString::number(mark.center().x()),
                                 QString::number(mark.center().y()), "click",
                                 QString::number(button)}) == 0;
  };
  ASSERT_TRUE(clickMark(1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 5000));
  QTest::qWait(500);
  EXPECT_EQ(drawer.hostedCard(), nullptr) << "the click that hid the card summoned it again";
  ASSERT_TRUE(clickMark(3));
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.statusMenu()->isVisible(); }, 5000));
  app.statusMenu()->hide();
}

TEST_F(AppDelegateIslandTest, ASharingWindowOutOfFocusConcealsTheCardAtOnce) {
  AppDelegate& app = launch();
  // No tick: only the window events may conceal.
  app.island()->live().timer().stop();
  app.showToast("Lumo learned 1 new thing(s) — keep or drop them on your day card.", 60);
  NotchPanel& panel = app.island()->drawer().panel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isVisible(); }, 5000));
  std::optional<std::uint32_t> front;
  if (app.perception()) front = app.perception()->desktop().activeWindow();

  QWidget sharing;
  sharing.setAttribute(Qt::WA_ShowWithoutActivating);
  sharing.setWindowTitle("Weekly sync — YOU ARE PRESENTING");
  sharing.resize(320, 200);
  sharing.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 10000));
  if (app.perception()) {
    EXPECT_EQ(app.perception()->desktop().activeWindow(), front);
  }
  EXPECT_FALSE(app.island()->live().timer().isActive());
}

TEST_F(AppDelegateIslandTest, DrawerRowsFollowTheNudgesAndOpenTheDayCardOnTheirRow) {
  AppDelegate& app = launch();
  LiveNotch& live = app.island()->live();
  EXPECT_TRUE(live.rows().empty());
  // What the day card summons from is what the drawer lists from then on.
  owe();
  app.island()->dayCard()->presentDay(90, std::nullopt, DayCardMode::plan, true);
  // The plan and the drawer's nudges are both read on workers.
  ASSERT_TRUE(QTest::qWaitFor([&] { return live.rows().size() == 2u; }, 10000));
  app.island()->presenter().hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.island()->drawer().hostedCard() == nullptr; }));

  // The second row; the focus survives the card's rebuild once its evidence is in.
  const NotchBriefRow wanted = live.rows()[1];
  NotchLiveItemView* row = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        live.refresh();
        for (NotchLiveItemView* view : app.island()->drawer().liveContent().items()) {
          if (view->item().kind == NotchLiveItem::Kind::row && view->item().row == 1) row = view;
        }
        return row != nullptr;
      },
      15000));
  DayCardPresenter& day = *app.island()->dayCard();
  row->onClick();
  // The kept plan shows at once; its check and the evidence pass run on workers, which a
  // loaded machine may start late (generous), and the focus holds through what they land.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return day.plansRunning() == 0 && day.evidencePassesRunning() == 0; }, 15000));
  // The rebuilt card replaces the first in the drawer; it is on screen a moment later.
  ASSERT_TRUE(QTest::qWaitFor([] { return shownDayCard() != nullptr; }, 15000));
  const HudCardModel& model = shownDayCard()->model();
  ASSERT_GE(model.selection(), 0);
  EXPECT_EQ(model.rows()[model.selection()].item.description, wanted.title);
  EXPECT_EQ(model.rows()[model.selection()].item.space, wanted.space);
}

// The strongest alpha of the tray icon as rendered.
int iconAlpha(const QSystemTrayIcon& item) {
  const QImage image = item.icon().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
  int most = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
  return most;
}

TEST_F(AppDelegateIslandTest, TheTrayMarkBreathesWhileHandWorkRuns) {
  AppDelegate& app = launch();
  ASSERT_NE(app.statusItem(), nullptr);
  LiveNotch& live = app.island()->live();
  EXPECT_DOUBLE_EQ(app.glyphAlpha(), 0.6);  // idle: resting dimmed
  EXPECT_NEAR(iconAlpha(*app.statusItem()), 0.6 * 255, 3);

  app.island()->handActivity().began("h1", "filing the invoice", std::nullopt, std::nullopt,
                                     SystemClock::shared().now());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return live.glyphMode() == StatusGlyphAnimation::breathing; }, 3000));
  // One breath goes from full strength down towards the resting alpha and back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.glyphAlpha() < 0.8; }, 3000));
  EXPECT_NEAR(iconAlpha(*app.statusItem()), app.glyphAlpha() * 255, 8);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.glyphAlpha() > 0.9; }, 3000));

  app.island()->handActivity().succeeded("h1", "filed", std::nullopt, SystemClock::shared().now());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return live.glyphMode() == StatusGlyphAnimation::still; }, 3000));
  EXPECT_DOUBLE_EQ(app.glyphAlpha(), 0.6);
  EXPECT_NEAR(iconAlpha(*app.statusItem()), 0.6 * 255, 3);
}

TEST_F(AppDelegateIslandTest, NoticesAndHandWorkReachTheIsland) {
  AppDelegate& app = launch();
  app.showToast("Forgot today's journal.\nLumo keeps nothing it saw today.", 4);
  EXPECT_EQ(app.island()->presenter().lastText(),
            "Forgot today's journal.\nLumo keeps nothing it saw today.");
  EXPECT_NE(app.island()->drawer().hostedCard(), nullptr);

  // Hand work may report from a worker thread; its pill appears on the main thread.
  std::thread worker([&] {
    app.island()->handActivity().began("h1", "filing the invoice", std::nullopt, std::nullopt,
                                       SystemClock::shared().now());
  });
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.island()->toasts().view("h1") != nullptr; }, 5000));
  EXPECT_EQ(app.island()->toasts().view("h1")->pill().text, "filing the invoice");
}

// A real pointer click at the middle of a widget on the screen.
void pointerClick(const QWidget& w) {
  const QPoint at = w.mapToGlobal(w.rect().center());
  ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()),
                                          QString::number(at.y()), "click", "1"}),
            0);
}

TEST_F(AppDelegateIslandTest, TheGearsOpenTheStatusMenu) {
  AppDelegate& app = launch();
  ASSERT_NE(app.statusMenu(), nullptr);
  owe();
  app.island()->dayCard()->presentDay(90, std::nullopt, DayCardMode::plan, true);
  ASSERT_TRUE(QTest::qWaitFor([] { return shownDayCard() != nullptr; }, 5000));
  // The card settles first: its evidence pass rebuilds it once.
  DayCardPresenter* presenter = app.island()->dayCard();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return presenter->plansRunning() == 0 && presenter->evidencePassesRunning() == 0; },
      10000));
  QWidget* gear = shownDayCard()->findChild<QWidget*>("gear");
  ASSERT_NE(gear, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(gear->window()));
  // The pointer goes where the gear is drawn once the drawer is at rest: on a loaded machine
  // the opening glide outlasts the plan, and a click during it lands beside the gear.
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.island()->drawer().isPresented(); }, 10000));
  pointerClick(*gear);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.statusMenu()->isVisible(); }, 5000));
  EXPECT_EQ(app.island()->drawer().state(), NotchState::collapsed);
  app.statusMenu()->hide();
  // The drawer's live content, which nothing opens, has no gear of its own.
  EXPECT_EQ(app.island()->drawer().panel().findChild<NotchClickable*>("notchGear"), nullptr);
}

// The shortcuts the tray menu shows act while it is open, from the keyboard (XTest).
TEST_F(AppDelegateIslandTest, TheMenusShortcutsActWhileItIsOpen) {
  AppDelegate& app = launch();
  QMenu* menu = app.statusMenu();
  ASSERT_NE(menu, nullptr);
  const auto pressInMenu = [&](const char* keys) {
    menu->popup(QPoint(200, 200));
    if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) return false;
    QTest::qWait(300);  // the open menu has the keyboard
    return QProcess::execute("xdotool", {"key", keys}) == 0;
  };
  ASSERT_FALSE(app.blinded());
  ASSERT_TRUE(pressInMenu("ctrl+b"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.blinded(); }, 5000)) << "Ctrl+B did not blind";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000));
  ASSERT_TRUE(pressInMenu("ctrl+b"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !app.blinded(); }, 5000)) << "Ctrl+B did not resume";
  ASSERT_TRUE(pressInMenu("ctrl+i"));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == "brainInspector" && w->isVisible()) return true;
        return false;
      },
      10000))
      << "Ctrl+I did not open the inspector";
}

// A card the person asks for from the tray menu takes the keyboard as a summoned one does;
// Esc closes it and the keyboard is back in their window. Chosen with the pointer (XTest),
// from a window of another process that had the keyboard.
TEST_F(AppDelegateIslandTest, CardsAskedForFromTheMenuTakeTheKeyboardAndGiveItBack) {
  AppDelegate& app = launch();
  QMenu* menu = app.statusMenu();
  ASSERT_NE(menu, nullptr);
  NotchIsland& drawer = app.island()->drawer();
  test::Probe probe({"--title", "Menu cards", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  for (const char* name : {"showLedgerCard", "showWeekCard", "showHourOneReplay"}) {
    ASSERT_TRUE(probe.reset()) << name;
    probe.activate();
    QAction* action = menu->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    // Qt learns that its window lost the keyboard 400 ms after the focus left it, and then
    // closes any menu it has open: the person opens the menu once the app is in the back.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 5000))
        << name;
    menu->popup(QPoint(200, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) << name;
    QTest::qWait(300);
    ASSERT_TRUE(menu->isVisible()) << name << ": the menu closed before it was clicked";
    const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
    ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()),
                                            QString::number(at.y()), "click", "1"}),
              0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return drawer.hostedCard() && drawer.panel().isActiveWindow(); }, 10000))
        << name << ": the card asked for did not take the keyboard ("
        << (drawer.hostedCard() ? "it is up" : "no card is up") << ")";
    QTest::qWait(200);
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !drawer.hostedCard(); }, 5000))
        << name << ": Esc did not close the card";
    QTest::qWait(300);
    ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "40", "ok"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.fieldText() == "ok"; }, 5000))
        << name << ": the keyboard did not come back to the window it was taken from (field \""
        << probe.fieldText().value_or("") << "\")";
  }
}

// The day card summoned while a notice is on screen (the drawer up, refusing keys) takes the
// keyboard, and Esc hands it straight back to the window it came from, while the drawer is
// still folding away: nothing is left to the window manager's guess once the drawer goes.
TEST_F(AppDelegateIslandTest, ACardSummonedOverANoticeHandsTheKeyboardBackAtEsc) {
  defaults_.set(EveningReceipt::lastShownDayKey, localDayKey(std::chrono::system_clock::now()));
  AppDelegate& app = launch();
  ASSERT_TRUE(app.summonHotkey() && app.summonHotkey()->isRegistered());
  owe();
  NotchIsland& drawer = app.island()->drawer();
  test::Probe probe({"--title", "Under a notice", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  probe.activate();
  app.showToast("Forgot today's journal.", 60);
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.panel().isVisible(); }, 5000));
  ASSERT_FALSE(drawer.panel().isActiveWindow()) << "a notice took the keyboard";
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+alt+k"}), 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return shownDayCard() != nullptr && drawer.panel().isActiveWindow(); }, 10000))
      << "the summoned card did not take the keyboard";
  QTest::qWait(200);
  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  const auto focused = [c] {
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    return reply ? reply->focus : xcb_window_t(XCB_NONE);
  };
  ASSERT_EQ(QProcess::execute("xdotool", {"key", "Escape"}), 0);
  bool folding = false;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        folding = drawer.panel().isVisible();
        return focused() == probe.window();
      },
      5000))
      << "the keyboard did not come back to the window it was taken from";
  EXPECT_TRUE(folding) << "the keyboard came back only once the drawer was gone";
  ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "40", "ok"}), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return probe.fieldText() == "ok"; }, 5000))
      << "field \"" << probe.fieldText().value_or("") << "\"";
}

// A card with a keep/drop decision holds the keyboard. Its gear clicked with the pointer:
// the menu opens, and the cards that then replace it (a summon, and the evidence rebuild
// that follows) leave the menu open instead of taking the keyboard from under it.
TEST_F(AppDelegateIslandTest, AGearClickSurvivesTheEvidenceRebuild) {
  AppDelegate& app = launch();
  owe();
  StoredCommitment proposal;
  proposal.description = "Send Dana the signed contract";
  proposal.direction = "i_owe";
  PendingStore(app.workspace(), nullptr).stage("acme", {proposal});
  DayCardPresenter* presenter = app.island()->dayCard();
  QMenu* menu = app.statusMenu();
  ASSERT_NE(menu, nullptr);
  const auto settled = [&] {
    return presenter->plansRunning() == 0 && presenter->evidencePassesRunning() == 0;
  };
  presenter->presentDay(90, std::nullopt, DayCardMode::plan, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownDayCard() && settled(); }, 10000));
  ASSERT_TRUE(shownDayCard()->hasDecisions());
  QWidget* gear = shownDayCard()->findChild<QWidget*>("gear");
  ASSERT_NE(gear, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(gear->window()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return gear->window()->isActiveWindow(); }, 5000));
  QTest::qWait(500);  // the drawer's glide is over: the gear is where it is drawn
  pointerClick(*gear);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));

  const QPointer<HudCard> clicked = shownDayCard();
  // A row added meanwhile: the summon shows the kept plan, and the read of the change
  // rebuilds the card under the open menu.
  const int reads = presenter->planReads();
  owe({"Send Ana the deck", "Renew the domain", "Book the venue"});
  presenter->presentDay(90, std::nullopt, DayCardMode::plan, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->planReads() > reads && settled(); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicked.isNull(); }, 5000));  // replaced
  QTest::qWait(1000);  // the new card's keyboard requests come and go
  EXPECT_TRUE(menu->isVisible()) << "the rebuilt card closed the menu its gear opened";
  menu->hide();
}

TEST_F(AppDelegateIslandTest, ClickingAnActivityPillOpensItsTarget) {
  AppDelegate& app = launch();
  owe();
  app.island()->handActivity().began(
      "h1", "filing the invoice",
      HandActivityTarget{HandActivityTarget::Kind::space, "acme", "Acme"}, std::nullopt,
      SystemClock::shared().now());
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.island()->toasts().view("h1") != nullptr; }, 5000));
  ActivityToastPillView* pill = app.island()->toasts().view("h1");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pill));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.island()->toasts().isMoving(); }, 5000));
  EXPECT_EQ(app.island()->drawer().hostedCard(), nullptr);
  pointerClick(*pill);
  // The day card (or, in the evening, its receipt) in the drawer.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return app.island()->drawer().hostedCard() != nullptr; }, 10000));
  EXPECT_EQ(app.island()->toasts().view("h1"), nullptr);
}

TEST_F(AppDelegateIslandTest, TheKeyDialogReadsItsAddressOnOneLine) {
  AppDelegate& app = launch();
  app.setAPIKey();
  QWidget* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == "apiKeyDialog" && w->isVisible()) dialog = w;
        return dialog != nullptr;
      },
      5000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  auto* info = dialog->findChild<QLabel*>("apiKeyInfo");
  ASSERT_NE(info, nullptr);
  const QString address = "Get one at https://console.anthropic.com/.";
  EXPECT_TRUE(info->text().endsWith("\n" + address));
  EXPECT_GE(info->contentsRect().width(), info->fontMetrics().horizontalAdvance(address));
  dialog->close();
}

TEST_F(AppDelegateIslandTest, OnboardingDayCardsAreDrawnInTheDrawer) {
  AppDelegate& app = launch();
  app.presentSampleDayCard();
  ASSERT_TRUE(QTest::qWaitFor([] { return shown("onboardingCard") != nullptr; }, 5000));
  const OnboardingReplay sample = OnboardingReplay::sampleDay(app.greeting());
  EXPECT_EQ(shown("onboardingCard")->model().title(), sample.title);
  EXPECT_EQ(shown("onboardingCard")->model().rows().size(), sample.rows.size());
  // Each row draws its text, not only keys it.
  for (std::size_t i = 0; i < sample.rows.size(); ++i) {
    BriefRow* row = shown("onboardingCard")->rowView(i);
    ASSERT_NE(row, nullptr) << i;
    BodyText* body = row->findChild<BodyText*>();
    ASSERT_NE(body, nullptr) << i;
    EXPECT_EQ(body->plainText().toStdString(), sample.rows[i].description) << i;
  }

  app.showHourOneReplay();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        HudCard* card = shown("onboardingCard");
        return card && card->model().title() == app.hourOneReplay().title;
      },
      5000));
}

TEST_F(AppDelegateIslandTest, QuitTakesTheIslandDownAndPreviewNeverGoesLive) {
  AppDelegate& app = launch();
  ASSERT_NE(app.island(), nullptr);
  app.applicationWillTerminate();
  EXPECT_EQ(app.island(), nullptr);
  app.presentDay(90, true);  // after quit a late request paints nothing
  app.showToast("late", 2);
  delegate_.reset();

  AppDelegate& preview = launch(true);
  ASSERT_NE(preview.island(), nullptr);
  EXPECT_FALSE(preview.island()->live().isLive());
  EXPECT_TRUE(preview.island()->drawer().renderOffscreen());
}

TEST_F(AppDelegateIslandTest, TheMenuOpensTheLedgerAndWeekCards) {
  AppDelegate& app = launch();
  ASSERT_NE(app.island(), nullptr);
  NotchIsland& drawer = app.island()->drawer();
  const auto trigger = [&](const char* name) {
    QAction* item = app.statusMenu()->findChild<QAction*>(name);
    ASSERT_NE(item, nullptr) << name;
    item->trigger();
  };
  trigger("showWeekCard");
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() != nullptr; }, 3000));
  EXPECT_NE(dynamic_cast<WeekCardView*>(drawer.hostedCard()), nullptr);
  // The ledger cards show once a worker has read the ledgers (at once when nothing changed).
  trigger("showLedgerCard");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return dynamic_cast<LedgerCardView*>(drawer.hostedCard()) != nullptr; }, 5000));
  trigger("showWeeklyLedgerCard");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* card = dynamic_cast<LedgerCardView*>(drawer.hostedCard());
        return card && card->accessibleName().startsWith("This week");
      },
      5000));
  auto* weekly = dynamic_cast<LedgerCardView*>(drawer.hostedCard());
  ASSERT_NE(weekly, nullptr);
  EXPECT_TRUE(weekly->accessibleName().startsWith("This week, Lumo:"));
}

TEST_F(AppDelegateIslandTest, TheMenuReopensTheLastCaughtPromise) {
  AppDelegate& app = launch();
  Workspace(dir_.path() / "ws").ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  NotchIsland& drawer = app.island()->drawer();
  app.menuWillOpen();
  QAction* reopen = app.menuItem(ReopenPromiseItem::tag);
  ASSERT_NE(reopen, nullptr);
  EXPECT_FALSE(reopen->isVisible());  // nothing caught yet

  PromiseLoop::Raised raised;
  raised.commitment.description = "send Ana the deck";
  raised.commitment.direction = "i_owe";
  raised.at = "2026-07-16T09:00:00Z";
  ASSERT_NE(app.promiseWatch(), nullptr);
  app.promiseWatch()->present(raised, "acme", false);
  app.island()->presenter().hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 3000));

  app.menuWillOpen();
  EXPECT_TRUE(reopen->isVisible());
  EXPECT_EQ(reopen->text(), "Reopen last promise \u2014 Acme");
  reopen->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() != nullptr; }, 3000));

  app.toggleBlind();  // blinded, the promise is not offered again
  app.menuWillOpen();
  EXPECT_FALSE(reopen->isVisible());
  app.toggleBlind();
}

TEST_F(AppDelegateIslandTest, ABrokenCheckShowsTheHealthCardWhoseFixHidesIt) {
  AppDelegate& app = launch();
  ASSERT_NE(app.island(), nullptr);
  NotchIsland& drawer = app.island()->drawer();
  HealthItem journal;
  journal.id = HealthCheckID::journal;
  journal.state = HealthState::broken;
  journal.title = "Journal";
  journal.detail = "Lumo stopped watching";
  journal.fix = HealthFixAction::resumeWatching;
  app.presentHealthCard({journal});
  auto* card = dynamic_cast<HealthCardView*>(drawer.hostedCard());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->accessibleName(),
            "Lumo needs a hand \u2014 journal broke. Journal: Lumo stopped watching");
  ASSERT_EQ(card->fixButtons().size(), 1);
  QTest::mouseClick(card->fixButtons()[0], Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawer.hostedCard() == nullptr; }, 3000));
}

// Where the X server sends keys now, and the window the window manager calls active.
xcb_window_t inputFocus() {
  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
  return reply ? reply->focus : xcb_window_t(XCB_NONE);
}
xcb_window_t activeWindow() {
  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  return x11ActiveWindow(c).value_or(XCB_NONE);
}

// The person opens the tray menu just as a card gives the keyboard back: the menu opens and
// stays open. Qt closes every menu of an application whose window loses the keyboard, so a
// hand-back that lands after the menu took it would close the menu under the pointer.
TEST_F(AppDelegateIslandTest, TheMenuOpenedAsACardGivesTheKeyboardBackStaysOpen) {
  defaults_.set(EveningReceipt::lastShownDayKey, localDayKey(std::chrono::system_clock::now()));
  AppDelegate& app = launch();
  ASSERT_TRUE(app.summonHotkey() && app.summonHotkey()->isRegistered());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QRect g = app.statusItem()->geometry();
        return g.isValid() && g.x() > 0;
      },
      10000))
      << "the tray reports no place for the mark";
  owe();
  StoredCommitment proposal;
  proposal.description = "Send Dana the signed contract";
  proposal.direction = "i_owe";
  NotchIsland& drawer = app.island()->drawer();
  DayCardPresenter* presenter = app.island()->dayCard();
  QMenu* menu = app.statusMenu();
  test::Probe probe({"--title", "Editor", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const QPoint mark = app.statusItem()->geometry().center();
  const auto key = [](const char* name) {
    return QProcess::execute("xdotool", {"key", name}) == 0;
  };
  const auto keyed = [&] {
    return QTest::qWaitFor([&] { return drawer.hostedCard() && drawer.panel().isActiveWindow(); },
                           10000);
  };
  // How the card took the keyboard, how it goes, and how long after that the person clicks.
  enum class Taken { summon, click };
  enum class Ends { esc, markClick, gear };
  struct Case {
    const char* name;
    Taken taken;
    Ends ends;
    int afterMs;
  };
  const std::vector<Case> cases = {
      {"summoned, Esc, menu at once", Taken::summon, Ends::esc, 0},
      {"summoned, Esc, menu 100 ms later", Taken::summon, Ends::esc, 100},
      {"summoned, Esc, menu 200 ms later", Taken::summon, Ends::esc, 200},
      {"summoned, Esc, menu 400 ms later", Taken::summon, Ends::esc, 400},
      {"summoned, Esc, menu 800 ms later", Taken::summon, Ends::esc, 800},
      {"summoned, the mark's right click ends the card", Taken::summon, Ends::markClick, 0},
      {"summoned, its gear opens the menu", Taken::summon, Ends::gear, 0},
      {"a decision clicked, the mark's right click ends it", Taken::click, Ends::markClick, 0},
      {"a decision clicked, its gear opens the menu", Taken::click, Ends::gear, 0},
  };
  int closed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe.activate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputFocus() == probe.window(); }, 5000));
    if (c.taken == Taken::click) {
      // A pushed card with a decision takes the keyboard once the person clicks it.
      PendingStore(app.workspace(), nullptr).stage("acme", {proposal});
      presenter->presentDay(60, std::nullopt, DayCardMode::plan, false);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            return shownDayCard() && presenter->plansRunning() == 0 &&
                   presenter->evidencePassesRunning() == 0 && drawer.isPresented();
          },
          10000));
      ASSERT_FALSE(drawer.panel().isActiveWindow()) << "a pushed card took the keyboard";
      QWidget* title = shownDayCard()->findChild<QWidget*>("title");
      ASSERT_NE(title, nullptr);
      pointerClick(*title);
    } else {
      ASSERT_TRUE(key("ctrl+alt+k"));
    }
    ASSERT_TRUE(keyed()) << "the card did not take the keyboard";
    // The drawer at rest: the gear is where it is drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.isPresented(); }, 10000));
    QTest::qWait(200);
    if (c.ends == Ends::esc) {
      ASSERT_TRUE(key("Escape"));
    }
    if (c.afterMs > 0) QTest::qWait(c.afterMs);
    if (c.ends == Ends::gear) {
      QWidget* gear = shownDayCard() ? shownDayCard()->findChild<QWidget*>("gear") : nullptr;
      ASSERT_NE(gear, nullptr);
      pointerClick(*gear);
    } else {
      ASSERT_TRUE(test::Probe::xdotool({"mousemove", QString::number(mark.x()),
                                        QString::number(mark.y()), "click", "3"}) == 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    // Past the moment Qt would take the app for left and close its menus.
    QTest::qWait(1000);
    if (!menu->isVisible()) ++closed;
    EXPECT_TRUE(menu->isVisible()) << "the menu closed by itself";
    EXPECT_EQ(drawer.state(), NotchState::collapsed) << "the card is still up";
    // Esc closes the menu, and the keyboard is back in the editor.
    ASSERT_TRUE(key("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000))
        << "Esc did not reach the open menu";
    menu->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return inputFocus() == probe.window(); }, 5000))
        << "the keyboard did not come back to the editor once the menu closed";
    PendingStore(app.workspace(), nullptr).remove("acme", proposal.description);
    // The gear folds the drawer away with its card still in it: the next case starts bare.
    app.island()->presenter().hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer.hostedCard(); }, 5000));
  }
  std::cout << "lumo \u27eb menu: " << closed << " of " << cases.size()
            << " menus closed by a card's hand-back\n";
}

// The person clicks another window while a card holds the keyboard: the click ends the card,
// and the keyboard stays where the click put it, never pulled back to the window the card
// took it from.
TEST_F(AppDelegateIslandTest, AClickOnAnotherWindowKeepsTheKeyboardFromTheHandBack) {
  defaults_.set(EveningReceipt::lastShownDayKey, localDayKey(std::chrono::system_clock::now()));
  AppDelegate& app = launch();
  ASSERT_TRUE(app.summonHotkey() && app.summonHotkey()->isRegistered());
  owe();
  NotchIsland& drawer = app.island()->drawer();
  test::Probe from({"--title", "Taken from", "--edit", "", "--focus-edit"});
  test::Probe other({"--title", "Clicked", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(from.ok() && other.ok());
  const auto otherFrame = test::DayOperator::geometry(other.window());
  ASSERT_TRUE(otherFrame.has_value());
  int pulledBack = 0;
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(from.reset() && other.reset());
    // The two windows side by side, the one the card takes the keyboard from in front.
    ASSERT_EQ(test::Probe::xdotool({"windowmove", QString::number(from.window()), "40", "120"}), 0);
    ASSERT_EQ(test::Probe::xdotool({"windowmove", QString::number(other.window()), "800", "500"}),
              0);
    from.activate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputFocus() == from.window(); }, 5000));
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+alt+k"}), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return drawer.hostedCard() && drawer.panel().isActiveWindow(); }, 10000));
    QTest::qWait(200);
    const auto at = test::DayOperator::geometry(other.window());
    ASSERT_TRUE(at.has_value());
    ASSERT_TRUE(test::DayOperator::click(at->center()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !drawer.hostedCard(); }, 5000))
        << "the click elsewhere left the card up (clicked at " << at->center().x() << ","
        << at->center().y() << "; the panel at " << drawer.panel().geometry().x() << ","
        << drawer.panel().geometry().y() << " " << drawer.panel().geometry().width() << "x"
        << drawer.panel().geometry().height() << ", X focus " << inputFocus() << ")";
    QTest::qWait(500);  // every request of the hand-back served
    const bool stayed = inputFocus() == other.window() && activeWindow() == other.window();
    if (!stayed) ++pulledBack;
    EXPECT_TRUE(stayed) << "the keyboard was pulled back from the clicked window (focus "
                        << inputFocus() << ", active " << activeWindow() << ", clicked "
                        << other.window() << ")";
    ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "40", "ok"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.fieldText() == "ok"; }, 5000))
        << "typed after the click: \"" << other.fieldText().value_or("") << "\"";
    EXPECT_EQ(from.fieldText(), "");
  }
  std::cout << "lumo \u27eb focus: " << pulledBack << " of " << kRounds
            << " clicks on another window undone by the hand-back\n";
}

}  // namespace
}  // namespace lumo
