#include "app/AppDelegate.hpp"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <cstdlib>
#include <thread>

#include "app/platform/keychain/KeychainStore.hpp"
#include "app/testing/DataKeys.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/hands/InserterHand.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/perception/BlindState.hpp"
#include "kit/spaces/ResolveTrace.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace lumo {
namespace {

bool xdotool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

// One delegate on a throw-away workspace, settings store and autostart folder; with the
// test session's keyring when it runs, under a service of its own.
class AppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    if (std::getenv("LUMO_TEST_KEYRING")) {
      keychain_ = std::make_unique<KeychainStore>(Keyring("mx.tovel.lumo.test-" + newUuid()));
    }
  }

  void TearDown() override {
    // A keyring call still on its worker uses the keychain: let it finish first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDelegate::keyringBusy(); }, 20000));
    delegate_.reset();
  }

  AppDelegate& launch() {
    // An onboarded workspace: these tests are about the tray, not the first-run ceremony.
    AppServices services = test::onboardedServices(dir_ / "ws", defaults_);
    services.keychain = keychain_.get();
    services.loginItem = LoginItem(dir_ / "autostart" / "mx.tovel.lumo.desktop", "/opt/lumo");
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }

  QAction* action(const char* name) { return delegate_->statusMenu()->findChild<QAction*>(name); }
  QString line(int tag) {
    QAction* item = delegate_->menuItem(tag);
    return item ? item->text() : QString();
  }

  test::TempDir dir_;
  InMemoryDefaults defaults_;
  std::unique_ptr<KeychainStore> keychain_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateTest, TheMarkDocksAndClicksOpenTheMenu) {
  AppDelegate& app = launch();
  QSystemTrayIcon* item = app.statusItem();
  ASSERT_NE(item, nullptr);
  // The icon's own window, embedded in the tray; clicks go to its middle.
  QWidget* icon = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (QString(w->metaObject()->className()) == "QSystemTrayIconSys" && w->isVisible()) {
            icon = w;
          }
        }
        return icon != nullptr;
      },
      10000));
  const QStringList moveThere = {"mousemove", "--window", QString::number(icon->winId()),
                                 QString::number(icon->width() / 2),
                                 QString::number(icon->height() / 2)};
  // The menu is built at its first opening, not at launch.
  const auto builtMenu = []() -> QMenu* {
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == "statusMenu") return qobject_cast<QMenu*>(w);
    return nullptr;
  };
  EXPECT_EQ(builtMenu(), nullptr) << "the launch built the tray menu";

  QSignalSpy day(&app, &AppDelegate::dayRequested);
  ASSERT_TRUE(xdotool(moveThere + QStringList{"click", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return day.count() == 1; }));
  EXPECT_EQ(day.at(0), (QVariantList{90, true}));
  EXPECT_EQ(builtMenu(), nullptr) << "showing the day built the tray menu";

  // The first right click builds it and opens it whole: the status line on top.
  ASSERT_TRUE(xdotool(moveThere + QStringList{"click", "3"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return builtMenu() && builtMenu()->isVisible(); }));
  QMenu* menu = builtMenu();
  EXPECT_EQ(menu, app.statusMenu());
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions().first()->objectName(), "statusLine");
  EXPECT_TRUE(menu->actions().first()->text().startsWith("Lumo"))
      << menu->actions().first()->text().toStdString();
  EXPECT_NE(menu->findChild<QAction*>("quit"), nullptr);
  xdotool({"key", "Escape"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));

  ASSERT_TRUE(xdotool({"keydown", "ctrl"}));
  xdotool(moveThere + QStringList{"click", "1"});
  const bool opened = QTest::qWaitFor([&] { return menu->isVisible(); });
  xdotool({"keyup", "ctrl"});  // before any assertion, or the key stays held
  ASSERT_TRUE(opened);
  EXPECT_EQ(day.count(), 1);
  menu->hide();
}

TEST_F(AppDelegateTest, OpeningTwiceAddsTheStatusAndSpaceLinesOnce) {
  AppDelegate& app = launch();
  app.menuWillOpen();
  app.menuWillOpen();
  int statusLines = 0;
  for (QAction* a : app.statusMenu()->actions()) {
    statusLines += a->objectName() == "statusLine" || a->objectName() == "spaceLine";
  }
  EXPECT_EQ(statusLines, 2);
  EXPECT_EQ(app.statusMenu()->actions().first()->objectName(), "statusLine");
  EXPECT_EQ(app.statusMenu()->actions().last()->objectName(), "spaceLine");
  // No trust source: deaf wins over everything but blind.
  EXPECT_EQ(line(StatusMenuModel::statusLineTag), "Lumo · deaf — turn on Accessibility below");
  EXPECT_EQ(line(StatusMenuModel::spaceLineTag), "Lumo · no space");
  EXPECT_EQ(action("showDay")->text(), "Show my day");
  EXPECT_EQ(action("showDay")->shortcut(), QKeySequence("Ctrl+Alt+K"));
}

TEST_F(AppDelegateTest, ReadyCountAndSpaceNamesReachTheMenu) {
  AppDelegate& app = launch();
  app.workspace().ensureSpace("acme", "Acme & Co", "client", CloudPolicy::redacted);
  StoredCommitment item;
  item.description = "send the deck";
  item.direction = "i_owe";
  PendingStore(app.workspace(), nullptr).stage("acme", {item, item, item});
  app.prior = SwitchDecision::switchTo("acme", 0.9);
  app.refreshEye();
  app.menuWillOpen();
  EXPECT_EQ(action("showDay")->text(), "Show my day (3)");
  EXPECT_EQ(app.statusItem()->toolTip(), "3 ready for you");
  // "&" would be read as a mnemonic marker and vanish.
  EXPECT_EQ(line(StatusMenuModel::spaceLineTag), "Lumo · Acme && Co");
}

// Issue 91: a model call turning slow on a worker shows on the mark and its tooltip at
// once, not only in the menu when it is next opened; the mark goes back with the answer.
TEST_F(AppDelegateTest, ASlowModelShowsOnTheMarkWithoutOpeningTheMenu) {
  AppDelegate& app = launch();
  const auto report = ProviderRegistry::waitObserver();
  ASSERT_TRUE(report);
  std::thread([&] { report({"ollama", true}); }).join();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return app.statusItem()->toolTip() ==
               "The local model is slow to answer \u2014 still waiting.";
      },
      5000))
      << app.statusItem()->toolTip().toStdString();
  EXPECT_EQ(app.shownGlyph().badge, "…");
  std::thread([&] { report({"ollama", false}); }).join();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return app.statusItem()->toolTip() == "Lumo is watching"; }, 5000))
      << app.statusItem()->toolTip().toStdString();
}

// Issue 91: a list file set aside, or one that cannot be read, is named in the health
// section's header, with its space and the copy's name.
TEST_F(AppDelegateTest, TheHealthSectionNamesFilesSetAsideAndFilesThatCannotBeRead) {
  AppDelegate& app = launch();
  const auto file = app.workspace().spaceDir("acme") / "commitments.json";
  writeFileAtomically(file, "[\n  {\n    \"description\": \"cut");
  const auto copy = setAsideCorrupt(file, "memory");
  ASSERT_TRUE(copy);
  app.menuWillOpen();
  QAction* header = nullptr;
  for (QAction* a : app.statusMenu()->actions())
    if (a->objectName() == "healthHeader") header = a;
  ASSERT_NE(header, nullptr);
  const std::string tooltip = header->toolTip().toStdString();
  EXPECT_NE(tooltip.find("commitments.json of space acme did not read whole: kept as " +
                         copy->filename().string()),
            std::string::npos)
      << tooltip;
}

TEST_F(AppDelegateTest, BlindFlipsGlyphMarkerAndItem) {
  AppDelegate& app = launch();
  EXPECT_EQ(app.shownGlyph().symbolName, "eye");
  action("toggleBlind")->trigger();
  EXPECT_TRUE(app.blinded());
  EXPECT_TRUE(BlindState::isBlind(app.workspace()));
  EXPECT_EQ(app.shownGlyph().symbolName, "eye.slash");
  EXPECT_EQ(app.statusItem()->toolTip(), "Lumo is blinded — Resume watching in its menu");
  app.menuWillOpen();
  EXPECT_EQ(action("toggleBlind")->text(), "Resume watching");
  EXPECT_TRUE(action("toggleBlind")->isChecked());
  EXPECT_EQ(line(StatusMenuModel::statusLineTag), "Lumo · blinded");
  EXPECT_EQ(line(StatusMenuModel::spaceLineTag), "Lumo · blinded");

  action("toggleBlind")->trigger();
  app.menuWillOpen();
  EXPECT_FALSE(BlindState::isBlind(app.workspace()));
  EXPECT_EQ(app.shownGlyph().symbolName, "eye");
  EXPECT_EQ(action("toggleBlind")->text(), "Blind Lumo");
  EXPECT_FALSE(action("toggleBlind")->isChecked());
}

TEST_F(AppDelegateTest, ForgetTodayForgetsWhatWasSeenAndPromisedToday) {
  AppDelegate& app = launch();
  const std::string today = localDayKey(std::chrono::system_clock::now());
  const std::string yesterday = addDays(today, -1);
  for (DayJournal* journal : {&app.journal(), &app.promiseJournal()}) {
    writeFileAtomically(journal->url(today), "{}\n");
    writeFileAtomically(journal->url(yesterday), "{}\n");
  }
  // Today's trace line and today's backup snapshot hold today as well.
  const auto now = std::chrono::system_clock::now();
  ResolveTrace trace;
  trace.at = formatIso(now);
  trace.app = "org.example.today";
  trace.outcome = "cold";
  TraceLog(app.workspace()).append(trace);
  trace.at = formatIso(now - std::chrono::hours(48));
  trace.app = "org.example.before";
  TraceLog(app.workspace()).append(trace);
  ASSERT_TRUE(BrainBackup::run(app.workspace(), today));
  const Workspace snapshot(app.workspace().root() / "backups" / today);
  ASSERT_TRUE(std::filesystem::exists(DayJournal(snapshot).url(today)));

  // Asked first: Esc keeps everything.
  const auto shownConfirm = []() -> QWidget* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "forgetTodayConfirm" && w->isVisible()) return w;
    return nullptr;
  };
  action("forgetToday")->trigger();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return shownConfirm() && shownConfirm()->isActiveWindow(); }, 10000));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shownConfirm(); }, 5000));
  EXPECT_TRUE(std::filesystem::exists(app.journal().url(today)));
  // Its "Forget today" pressed with the pointer forgets.
  action("forgetToday")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownConfirm() != nullptr; }, 10000));
  QWidget* ask = shownConfirm();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ask));
  auto* forget = ask->findChild<QWidget*>("forget");
  ASSERT_NE(forget, nullptr);
  const QPoint at = forget->mapToGlobal(forget->rect().center());
  ASSERT_TRUE(
      xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !std::filesystem::exists(app.journal().url(today)); }, 10000));
  for (DayJournal* journal : {&app.journal(), &app.promiseJournal()}) {
    EXPECT_FALSE(std::filesystem::exists(journal->url(today))) << journal->dir();
    EXPECT_TRUE(std::filesystem::exists(journal->url(yesterday))) << journal->dir();
  }
  EXPECT_FALSE(std::filesystem::exists(DayJournal(snapshot).url(today)));
  const auto traces = TraceLog(app.workspace()).tail(10);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0].app, "org.example.before");
}

TEST_F(AppDelegateTest, LaunchAtLoginWritesAndRemovesItsEntry) {
  launch();
  const auto entry = dir_ / "autostart" / "mx.tovel.lumo.desktop";
  QAction* login = action("launchAtLogin");
  ASSERT_NE(login, nullptr);
  EXPECT_FALSE(login->isChecked());
  login->trigger();
  EXPECT_TRUE(login->isChecked());
  const auto contents = readFile(entry);
  ASSERT_TRUE(contents);
  EXPECT_NE(contents->find("\nExec=/opt/lumo\n"), std::string::npos);
  login->trigger();
  EXPECT_FALSE(login->isChecked());
  EXPECT_FALSE(std::filesystem::exists(entry));

  // A file where the folder should be: the change fails and the mark says so.
  std::filesystem::remove_all(dir_ / "autostart");
  writeFileAtomically(dir_ / "autostart", "not a folder");
  login->trigger();
  EXPECT_FALSE(login->isChecked());
}

TEST_F(AppDelegateTest, ASavedKeyShowsAsConfigured) {
  if (!keychain_) GTEST_SKIP() << "needs the test session's keyring";
  AppDelegate& app = launch();
  app.menuWillOpen();
  EXPECT_EQ(line(StatusMenuModel::apiKeyTag), "Set Anthropic API key…");
  EXPECT_FALSE(app.saveAPIKey("sk-ant-with space"));
  EXPECT_FALSE(app.saveAPIKey("  \n"));
  app.menuWillOpen();
  EXPECT_EQ(line(StatusMenuModel::apiKeyTag), "Set Anthropic API key…");

  EXPECT_TRUE(app.saveAPIKey("  sk-ant-test-key\n"));
  app.menuWillOpen();
  EXPECT_EQ(line(StatusMenuModel::apiKeyTag), "Set Anthropic API key… (configured)");
  EXPECT_EQ(KeychainStore(keychain_->keyring()).read(KeychainStore::apiKeyAccount),
            "sk-ant-test-key");
}

TEST_F(AppDelegateTest, DataKeysAreMintedOnceAndSealFromThenOn) {
  if (!keychain_) GTEST_SKIP() << "needs the test session's keyring";
  AppDelegate& app = launch();
  ASSERT_TRUE(test::awaitDataKeys(app));
  const auto journalKey = keychain_->read("journal-encryption-key");
  ASSERT_TRUE(journalKey);
  EXPECT_EQ(journalKey->size(), 44u);  // 32 bytes as Base64
  EXPECT_TRUE(keychain_->read("egress-ledger-key"));

  // The next launch finds the same keys and mints none.
  delegate_.reset();
  AppDelegate& again = launch();
  ASSERT_TRUE(test::awaitDataKeys(again));
  EXPECT_EQ(keychain_->read("journal-encryption-key"), journalKey);
}

// A merge a kill cut short is finished once the journal key is in, not at the next
// morning's work: until then the space showed its records twice for up to a day.
TEST_F(AppDelegateTest, APendingMergeIsFinishedWhenTheJournalKeyArrives) {
  if (!keychain_) GTEST_SKIP() << "needs the test session's keyring";
  const Workspace workspace(dir_ / "ws");
  workspace.ensureSpace("harbor", "Harbor", "client", CloudPolicy::redacted);
  workspace.ensureSpace("harbor-old", "Harbor", "client", CloudPolicy::redacted);
  writeJsonFile(SpaceMaintenance::mergeMarkerPath(workspace),
                Json{{"mergedAway", "harbor-old"}, {"survivor", "harbor"}});
  AppDelegate& app = launch();
  ASSERT_TRUE(test::awaitDataKeys(app, test::DataKey::journal));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !std::filesystem::exists(SpaceMaintenance::mergeMarkerPath(workspace)); },
      20000));
  EXPECT_FALSE(std::filesystem::exists(workspace.spaceDir("harbor-old")));
}

TEST_F(AppDelegateTest, TheSummonChordOpensTheDay) {
  AppDelegate& app = launch();
  ASSERT_TRUE(app.summonHotkey() && app.summonHotkey()->isRegistered());
  QSignalSpy day(&app, &AppDelegate::dayRequested);
  ASSERT_TRUE(xdotool({"key", "ctrl+alt+k"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return day.count() == 1; }));
  EXPECT_EQ(day.at(0), (QVariantList{90, true}));
}

TEST_F(AppDelegateTest, WakeReplacesTheMorningHeartbeat) {
  AppDelegate& app = launch();
  const auto first = app.morningDelay();
  ASSERT_TRUE(first);
  EXPECT_GE(*first, std::chrono::seconds(1));
  EXPECT_LE(*first, std::chrono::hours(25));
  app.systemDidWake();
  app.systemDidWake();
  EXPECT_TRUE(app.morningDelay());
  app.applicationWillTerminate();
  EXPECT_FALSE(app.morningDelay());
  EXPECT_FALSE(app.summonHotkey()->isRegistered());
}

TEST_F(AppDelegateTest, LiveSuppressionIsOffOnlyForABooleanFalse) {
  AppDelegate& app = launch();
  for (const Json& value : {Json("false"), Json("NO"), Json(0)}) {
    defaults_.set("lumo.privacy.liveSuppress", value);
    EXPECT_TRUE(app.liveSuppressEnabled()) << value.dump();
  }
  defaults_.set("lumo.privacy.liveSuppress", false);
  int logged = 0;
  {
    ScopedLogCapture capture([&](const std::string& line) {
      logged += line.find("live suppression DISABLED") != std::string::npos;
    });
    EXPECT_FALSE(app.liveSuppressEnabled());
    EXPECT_FALSE(app.liveSuppressEnabled());
  }
  EXPECT_EQ(logged, 1);
  defaults_.set("lumo.perception.eventLoop", "false");
  EXPECT_TRUE(app.eventLoopEnabled());
  defaults_.set("lumo.perception.eventLoop", false);
  EXPECT_FALSE(app.eventLoopEnabled());
}

TEST_F(AppDelegateTest, HandsGoThroughTheOneGate) {
  AppDelegate& app = launch();
  EXPECT_TRUE(app.gateWiringEnabled());
  defaults_.set("lumo.hands.gateWiring", false);
  EXPECT_FALSE(app.gateWiringEnabled());
  ASSERT_NE(app.handRegistry().hand(ActionLane::insert()), nullptr);
  ASSERT_NE(app.handRegistry().hand(ActionLane::drafter()), nullptr);
  const auto script = InserterHand::describe(
      "Thanks", {"org.gnome.Evolution", "Evolution", "Re: x", std::nullopt, std::nullopt}, "acme");
  EXPECT_TRUE(app.performHand(script, false).is<HandOutcome::Blocked>());
  const auto events = UsageLedger(app.workspace()).all();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "gate_decision");
  EXPECT_EQ(events[0].detail,
            "lane=insert tier=t1 decision=needsConfirm outcome=blocked grad=0->0");
  // A sealed-set reload re-registers the inserter with the new policy.
  const auto before = app.handRegistry().hand(ActionLane::insert());
  app.reloadSealedPolicy();
  EXPECT_NE(app.handRegistry().hand(ActionLane::insert()), before);
}

}  // namespace
}  // namespace lumo
