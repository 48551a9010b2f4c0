// The running assistant keeps what its menu, toasts and cards announce: counts that include
// the overdue, a saved key that reads the day, an undo that shows the day again, a tray
// mark that toggles the card, and the status menu in its fixed order.
// Before any Qt header: kit headers name parameters "signals".
#include "kit/ui-models/DayCardComposer.hpp"

#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "app/AppDelegate.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/HudCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/platform/atspi/AtSpiTrust.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

// A delegate launched over an onboarded, scaffolded workspace, with the hosted model served
// from 127.0.0.1 and every notice it shows collected.
class AppDelegateWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    if (std::getenv("LUMO_TEST_KEYRING"))
      keychain_ = std::make_unique<KeychainStore>(Keyring("mx.tovel.lumo.test-" + newUuid()));
    // A workspace that existed before this start-up: the first card comes after 4 s.
    workspace_.scaffold("operator");
    workspace_.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  }

  void TearDown() override {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDelegate::keyringBusy(); }, 20000));
    delegate_.reset();
    // The session's accessibility switch goes back to where the test found it.
    if (trust_ && !trustedBefore_) {
      trust_->setEnabled(false);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !trust_->isTrusted(); }, 10000));
    }
  }

  AppDelegate& launch() {
    AppServices services = test::onboardedServices(dir_ / "ws", defaults_);
    services.keychain = keychain_.get();
    services.trust = trust_.get();
    services.loginItem = LoginItem(dir_ / "autostart" / "mx.tovel.lumo.desktop", "/opt/lumo");
    services.modelProviders = [this] {
      return ProviderRegistry::available(
          test::hostedModelContext(server_, dir_ / "call-meter.json"));
    };
    delegate_ = std::make_unique<AppDelegate>(services);
    QObject::connect(delegate_.get(), &AppDelegate::noticeShown, [this](std::string text, int) {
      std::replace(text.begin(), text.end(), '\n', ' ');
      notices_.push_back(std::move(text));
    });
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }

  // Owed in Acme, due two days ago: push-worthy.
  void oweOverdue(const std::string& description) {
    StoredCommitment c;
    c.description = description;
    c.direction = "i_owe";
    c.dueDate = addDays(localDayKey(std::chrono::system_clock::now()), -2);
    FileMemoryStore(workspace_).addCommitments("acme", {c});
  }

  QAction* action(const char* name) const {
    return delegate_->statusMenu()->findChild<QAction*>(name);
  }
  PresentedSurface* hosted() const {
    IslandHost* host = delegate_->island()->presenter().host();
    return host ? host->hostedCard() : nullptr;
  }
  // A notice's line breaks as spaces.
  bool noticed(std::string text) const {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return std::find(notices_.begin(), notices_.end(), text) != notices_.end();
  }

  test::TempDir dir_;
  Workspace workspace_{dir_ / "ws"};
  InMemoryDefaults defaults_;
  ScriptedModelServer server_;
  std::unique_ptr<KeychainStore> keychain_;
  std::unique_ptr<AtSpiTrust> trust_;
  bool trustedBefore_ = true;
  std::unique_ptr<AppDelegate> delegate_;
  std::vector<std::string> notices_;
};

// The prep pass drafts ahead, through the model, for each space with open nudges; without a
// model, or without an open nudge, it asks nothing. The row is due in ten days: not worth a
// pushed card, whose showing would draft it as well.
TEST_F(AppDelegateWiringTest, ThePrepPassDraftsAheadForSpacesWithOpenNudges) {
  const std::string reply = "Ana, the signed contract goes out to you this afternoon.";
  struct Case {
    const char* name;
    bool model;
    bool owed;
  };
  for (const Case& c :
       {Case{"model, an open row", true, true}, Case{"no model, an open row", false, true},
        Case{"model, nothing open", true, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<StoredCommitment> owed;
    if (c.owed) {
      StoredCommitment later;
      later.description = "send Ana the signed contract";
      later.direction = "i_owe";
      later.dueDate = addDays(localDayKey(std::chrono::system_clock::now()), 10);
      owed.push_back(later);
    }
    FileMemoryStore(workspace_).replaceCommitments("acme", owed);
    server_.setFallback(ScriptedReply::messages(reply));
    const auto draftsAsked = [this] {
      const auto requests = server_.requests();
      return std::count_if(requests.begin(), requests.end(), [](const ReceivedRequest& r) {
        return r.body.find("ready to paste and send") != std::string::npos;
      });
    };
    const auto asked = draftsAsked();
    AppServices services = test::onboardedServices(dir_ / "ws", defaults_);
    services.keychain = keychain_.get();
    services.modelProviders = [this, model = c.model] {
      return model ? ProviderRegistry::available(
                         test::hostedModelContext(server_, dir_ / "call-meter.json"))
                   : GuardedProviders{};
    };
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    auto* prep = delegate_->findChild<QTimer*>("draftPrep");
    ASSERT_NE(prep, nullptr);
    prep->start(0);
    auto& drafts = delegate_->island()->dayCard()->draftCache;
    if (c.model && c.owed) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return drafts.count("acme") > 0; }, 20000));
      EXPECT_EQ(drafts["acme"], reply);
    } else {
      QTest::qWait(1500);
      EXPECT_EQ(drafts.count("acme"), 0u);
      EXPECT_EQ(draftsAsked(), asked) << "the pass asked the model for a draft";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppDelegate::keyringBusy(); }, 20000));
    delegate_.reset();
  }
}

TEST_F(AppDelegateWiringTest, AnOverdueItemAloneIsPushedAndCounted) {
  oweOverdue("send Ana the signed contract");
  trust_ = std::make_unique<AtSpiTrust>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust_->hasAnswer(); }, 10000));
  trustedBefore_ = trust_->isTrusted();
  trust_->setEnabled(true);  // the desktop's accessibility on: Lumo is not deaf
  AppDelegate& app = launch();
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust_->isTrusted(); }, 10000));
  QSignalSpy day(&app, &AppDelegate::dayRequested);
  EXPECT_EQ(StatusMenuModel::stagedCount(app.workspace()), 0);

  // The first card after launch is pushed for the overdue item alone.
  ASSERT_TRUE(day.wait(20000));
  EXPECT_EQ(day.at(0), (QVariantList{24, false}));

  app.refreshEye();
  EXPECT_EQ(app.statusItem()->toolTip(), "1 ready for you");
  app.menuWillOpen();
  EXPECT_EQ(action("showDay")->text(), "Show my day (1)");
  EXPECT_EQ(app.menuItem(StatusMenuModel::statusLineTag)->text(), "Lumo · 1 ready for you");

  // The morning push counts it too.
  app.runMorningWork();
  ASSERT_TRUE(QTest::qWaitFor([&] { return day.count() == 2; }, 20000));
  EXPECT_EQ(day.at(1), (QVariantList{24, false}));
}

TEST_F(AppDelegateWiringTest, ASavedKeyReadsTheDayAndSaysWhatItFound) {
  if (!keychain_) GTEST_SKIP() << "needs the test session's keyring";
  AppDelegate& app = launch();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.journalKeyInstalled(); }, 20000));
  Observation seen;
  const auto now = std::chrono::system_clock::now();
  seen.at = formatIso(now - std::chrono::minutes(5));
  seen.until = formatIso(now - std::chrono::minutes(4));
  seen.space = "acme";
  seen.app = "org.mozilla.thunderbird";
  seen.appName = "Thunderbird";
  seen.title = "notes";
  seen.text =
      "Weekly sync about the Acme launch. We agreed on the scope and I will send the revised "
      "proposal by Friday.";
  app.journal().append(seen, localDayKey(now));
  server_.enqueue(ScriptedReply::messages(
      test::extractionReply("Acme", test::commitmentJson("Send the revised proposal"))));

  ASSERT_TRUE(app.saveAPIKey("sk-ant-test-key"));
  EXPECT_TRUE(
      noticed("Lumo's brain is online\nKey saved to your keyring — reading your day and drafting "
              "replies now."));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return noticed("Lumo read your day — 1 new item to keep or drop\nMenu → “Show my day”");
      },
      30000));
  EXPECT_EQ(server_.requestCount(), 1u);
  EXPECT_EQ(StatusMenuModel::stagedCount(app.workspace()), 1);
}

TEST_F(AppDelegateWiringTest, UndoOnTheDayCardShowsTheDayAgain) {
  oweOverdue("send Ana the signed contract");
  oweOverdue("renew the domain");  // a live row stays, so the card waits for the undo
  AppDelegate& app = launch();
  QSignalSpy day(&app, &AppDelegate::dayRequested);
  // The card pushed after launch for the overdue item.
  ASSERT_TRUE(day.wait(20000));
  DayCardPresenter* presenter = app.island()->dayCard();
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->presentedDayCard() != nullptr; }, 10000));
  HudCard* card = presenter->presentedDayCard();
  ASSERT_TRUE(card->model().focusRow("acme", "send Ana the signed contract"));
  const QPointer<HudCard> worked(card);

  NotchIsland& drawer = app.island()->drawer();
  QTest::keyClick(&drawer.panel(), Qt::Key_S);  // snoozed to tomorrow
  const SnoozeLedger snoozes(app.workspace());
  const std::string today = localDayKey(std::chrono::system_clock::now());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snoozes.snoozedToday(today).empty(); }, 5000));
  QTest::keyClick(&drawer.panel(), Qt::Key_Z);
  ASSERT_TRUE(QTest::qWaitFor([&] { return snoozes.snoozedToday(today).empty(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return day.count() == 2; }, 5000));
  EXPECT_EQ(day.at(1), (QVariantList{90, true}));
  // A fresh card (the plan, or the evening receipt after hours) replaced the worked one,
  // once its plan was in.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return hosted() != nullptr && hosted() != static_cast<PresentedSurface*>(worked.data());
      },
      10000));
}

TEST_F(AppDelegateWiringTest, ALeftClickOnTheMarkHidesTheCardOnShow) {
  oweOverdue("send Ana the signed contract");
  AppDelegate& app = launch();
  QSignalSpy day(&app, &AppDelegate::dayRequested);
  QWidget* icon = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (QString(w->metaObject()->className()) == "QSystemTrayIconSys" && w->isVisible())
            icon = w;
        }
        return icon != nullptr;
      },
      10000));
  const QStringList click = {"mousemove",
                             "--window",
                             QString::number(icon->winId()),
                             QString::number(icon->width() / 2),
                             QString::number(icon->height() / 2),
                             "click",
                             "1"};
  // The card pushed after launch for the overdue item.
  ASSERT_TRUE(day.wait(20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return hosted() != nullptr; }, 10000));

  ASSERT_EQ(QProcess::execute("xdotool", click), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hosted() == nullptr; }, 10000));
  EXPECT_EQ(day.count(), 1);  // hidden, not summoned again

  // A second click, not the second half of a double click: the day comes back.
  QTest::qWait(QApplication::doubleClickInterval() + 200);
  ASSERT_EQ(QProcess::execute("xdotool", click), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hosted() != nullptr; }, 10000));
  ASSERT_EQ(day.count(), 2);
  EXPECT_EQ(day.at(1), (QVariantList{90, true}));
}

// One line per item: its title, "—" for a separator, "▸" before a submenu's items.
QStringList rows(const QMenu& menu) {
  QStringList out;
  const auto subs = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  for (QAction* a : menu.actions()) {
    out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    for (const QMenu* sub : subs)
      if (sub->menuAction() == a)
        for (const QString& row : rows(*sub)) out << "▸ " + row;
  }
  return out;
}
std::string lines(const QStringList& rows) { return rows.join("\n").toStdString(); }

TEST_F(AppDelegateWiringTest, TheStatusMenuFollowsItsTableRowByRow) {
  AppDelegate& app = launch();
  const QStringList built = {
      "Show my day",
      "Update available → get it",
      "What has Lumo seen so far?",
      "What did Lumo do?",
      "Lumo's week",
      "Reopen last whisper",
      "Reopen last promise",
      "Show live call",
      "Recent Calls",
      "▸ No calls yet",
      "—",
      "Draft into this field",
      "Remember this selection",
      "Check the numbers on screen",
      "—",
      "Blind Lumo",
      "Inspect my brain…",
      "Settings",
      "▸ Catch errors in spreadsheets",
      "▸ Launch at login",
      "▸ —",
      "▸ Set Anthropic API key…",
      "▸ Read my day now",
      "▸ Forget today's journal",
      "▸ Export this week's usage ledger…",
      "▸ What did Lumo do this week?",
      "—",
      "Quit Lumo",
  };
  EXPECT_EQ(lines(rows(*app.statusMenu())), lines(built));

  // The first opening adds the status line over the health section, and the space line.
  app.menuWillOpen();
  QList<QAction*> items = app.statusMenu()->actions();
  ASSERT_GE(items.size(), 4);
  EXPECT_EQ(items[0]->objectName(), "statusLine");
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_TRUE(items[items.size() - 2]->isSeparator());
  EXPECT_EQ(items.last()->objectName(), "spaceLine");
  QStringList middle;
  for (int i = 2; i < items.size() - 2; ++i) {
    const int tag = items[i]->property("lumoTag").toInt();
    if (tag >= 910 && tag <= 919) {
      EXPECT_EQ(middle.size(), 0) << "the health section sits under the status line";
      continue;
    }
    if (!items[i]->isVisible()) continue;
    middle << (items[i]->isSeparator() ? QStringLiteral("—") : items[i]->text());
  }
  // Nothing to update, reopen or listen to yet: those rows are hidden.
  const QStringList shown = {"Show my day",
                             "What has Lumo seen so far?",
                             "What did Lumo do?",
                             "Lumo's week",
                             "Recent Calls",
                             "—",
                             "Draft into this field",
                             "Remember this selection",
                             "Check the numbers on screen",
                             "—",
                             "Blind Lumo",
                             "Inspect my brain…",
                             "Settings",
                             "—",
                             "Quit Lumo"};
  EXPECT_EQ(lines(middle), lines(shown));

  // The new row opens the hour-one replay.
  QSignalSpy replay(&app, &AppDelegate::hourOneReplayRequested);
  action("showHourOneReplay")->trigger();
  EXPECT_EQ(replay.count(), 1);
}

}  // namespace
}  // namespace lumo
