#include <gtest/gtest.h>
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "app/AppDelegate.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/platform/keyring/test/TestKeyring.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/JournalKeyResolver.hpp"
#include "kit/shell/HealthEngine.hpp"
#include "kit/shell/HealthSection.hpp"

namespace lumo {
namespace {

// A delegate on a throw-away workspace with no accessibility bus and no model key: the
// Accessibility, Journal and Brain checks are issues from the start.
class AppDelegateHealthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    ::unsetenv("ANTHROPIC_API_KEY");
    ::unsetenv("LUMO_OLLAMA_MODEL");
    ::unsetenv("LUMO_OLLAMA");
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    std::filesystem::create_directories(dir_.path() / "ws" / "agent");
    writeFileAtomically(dir_.path() / "ws" / "agent" / "onboarded.flag", "");
    AppServices services;
    services.workspaceRoot = dir_.path() / "ws";
    services.defaults = &defaults_;
    services.previewName = "none";  // no loops, no keyring: only what the test calls runs
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->setupEye();
  }

  std::vector<int> healthTags() const {
    std::vector<int> tags;
    for (QAction* action : delegate_->statusMenu()->actions()) {
      const int tag = action->property("lumoTag").toInt();
      if (HealthSection::isHealthTag(tag)) tags.push_back(tag);
    }
    return tags;
  }

  test::TempDir dir_;
  InMemoryDefaults defaults_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateHealthTest, TheMenuHoldsOneHealthSectionAfterTheStatusLine) {
  delegate_->menuWillOpen();
  delegate_->menuWillOpen();
  // Accessibility, Brain ("Set the API key"), Journal ("Turn on Accessibility" again);
  // call capture is on with no model: "Download the model".
  EXPECT_EQ(healthTags(), (std::vector<int>{910, 911, 912, 913, 914, 919}));
  const QList<QAction*> actions = delegate_->statusMenu()->actions();
  EXPECT_EQ(actions.value(2)->property("lumoTag").toInt(), 910);
  EXPECT_EQ(actions.value(2)->text().toStdString(), "● Health — 4 need a fix");
  EXPECT_EQ(delegate_->menuItem(911)->text().toStdString(),
            "Turn on Accessibility — not granted — Lumo is deaf to every window");
  EXPECT_EQ(delegate_->menuItem(912)->text().toStdString(),
            "Set the API key — offline — no model key resolves");
}

TEST_F(AppDelegateHealthTest, AFixRowPerformsItsFix) {
  defaults_.set("lumo.call.enabled", false);
  delegate_->menuWillOpen();
  QAction* callRow = nullptr;
  for (int tag = 911; tag <= 918; ++tag) {
    QAction* row = delegate_->menuItem(tag);
    if (row && row->text().startsWith("Turn on call capture")) callRow = row;
  }
  ASSERT_NE(callRow, nullptr);
  callRow->trigger();
  EXPECT_EQ(defaults_.value("lumo.call.enabled"), Json(true));
}

TEST_F(AppDelegateHealthTest, ResumeWatchingLiftsTheBlindAndIsHarmlessWhenNotBlind) {
  delegate_->toggleBlind();
  ASSERT_TRUE(delegate_->blinded());
  delegate_->performHealthFix(HealthFixAction::resumeWatching);
  EXPECT_FALSE(delegate_->blinded());
  delegate_->performHealthFix(HealthFixAction::resumeWatching);
  EXPECT_FALSE(delegate_->blinded());
}

TEST_F(AppDelegateHealthTest, TheMicrophoneFixOpensTheFirstSoundSettingsOnPath) {
  const auto bin = dir_.path() / "bin";
  std::filesystem::create_directories(bin);
  const auto marker = dir_.path() / "opened";
  const auto stub = bin / "pavucontrol";
  std::ofstream(stub) << "#!/bin/sh\necho \"$0 $*\" > '" << marker.string() << "'\n";
  std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", bin.c_str(), 1);
  delegate_->performHealthFix(HealthFixAction::openMicrophoneSettings);
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(marker); }, 10000));
  EXPECT_NE(readFile(marker).value_or("").find("pavucontrol"), std::string::npos);
}

TEST_F(AppDelegateHealthTest, OnlyACheckThatBreaksWhileRunningAsksForACard) {
  QSignalSpy cards(delegate_.get(), &AppDelegate::healthCardRequested);
  ::setenv("ANTHROPIC_API_KEY", "sk-ant-test-key-0123456789", 1);
  delegate_->healthPass();  // baseline: Accessibility is already broken, no card
  delegate_->healthPass();
  EXPECT_EQ(cards.count(), 0);
  ::unsetenv("ANTHROPIC_API_KEY");
  delegate_->healthPass();  // Brain just broke
  ASSERT_EQ(cards.count(), 1);
  const auto items = cards.at(0).at(0).value<std::vector<HealthItem>>();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, HealthCheckID::brain);
  delegate_->healthPass();
  EXPECT_EQ(cards.count(), 1);
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// Launched where no keyring gives a journal key: what it sees is never written unsealed,
// and the Journal check says so with the fix that asks the keyring again.
TEST(AppDelegateHealthWithoutKey, TheJournalReadsBrokenAndWritesNothing) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "ws" / "agent");
  writeFileAtomically(dir.path() / "ws" / "agent" / "onboarded.flag", "");
  InMemoryDefaults defaults;
  AppServices services;
  services.workspaceRoot = dir.path() / "ws";
  services.defaults = &defaults;
  auto app = std::make_unique<AppDelegate>(services);
  app->applicationDidFinishLaunching();

  const auto items = HealthEngine::evaluate(app->healthSnapshot(std::chrono::system_clock::now()));
  const auto journal = std::find_if(items.begin(), items.end(), [](const HealthItem& item) {
    return item.id == HealthCheckID::journal;
  });
  ASSERT_NE(journal, items.end());
  EXPECT_EQ(journal->state, HealthState::broken);
  EXPECT_EQ(journal->detail, "not writing — the keyring gave no key to seal it");
  EXPECT_EQ(journal->fix, HealthFixAction::unlockKeyring);

  Observation seen;
  seen.at = seen.until = "2026-07-01T09:00:00Z";
  seen.app = "org.example.Editor";
  seen.title = "Quarterly plan";
  app->journal().append(seen, "2026-07-01");
  EXPECT_FALSE(std::filesystem::exists(app->journal().url("2026-07-01")));
  app.reset();
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// Lines of `log` naming a D-Bus member, as dbus-monitor writes them.
std::vector<std::string> monitoredCalls(const std::filesystem::path& log,
                                        const std::string& member) {
  std::vector<std::string> calls;
  for (const auto& line : text::splitLines(readFile(log).value_or("")))
    if (text::contains(line, "method call") && text::contains(line, "member=" + member))
      calls.push_back(line);
  return calls;
}

// The journal's key sits in a locked collection and the operator cancels the unlock prompt:
// nothing seen is written, the Journal check reads broken, and the retries that follow ask
// the keyring nothing more.
TEST(AppDelegateHealthWithLockedKey, ACancelledUnlockWritesNothingAndPromptsNoMore) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  if (!std::getenv("LUMO_TEST_KEYRING")) GTEST_SKIP() << "needs the test session's keyring";
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "ws" / "agent");
  writeFileAtomically(dir.path() / "ws" / "agent" / "onboarded.flag", "");
  const std::string service = test::uniqueTestService();
  const std::string key = crypto::base64Encode(crypto::randomBytes(32));
  ASSERT_EQ(test::storeInLockedCollection(service, JournalKey::account, key), "");

  // Every unlock request and every prompt shown on the session bus.
  const auto busLog = dir.path() / "bus.log";
  QProcess monitor;
  monitor.setStandardOutputFile(QString::fromStdString(busLog.string()));
  monitor.start("dbus-monitor", {"--session",
                                 "type='method_call',interface='org.freedesktop.Secret.Service',"
                                 "member='Unlock'",
                                 "type='method_call',interface='org.freedesktop.Secret.Prompt'"});
  ASSERT_TRUE(monitor.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(busLog); }, 10000));
  QTest::qWait(500);  // the monitor's match rules are in place once it has said hello

  InMemoryDefaults defaults;
  AppServices services;
  services.workspaceRoot = dir.path() / "ws";
  services.defaults = &defaults;
  KeychainStore keychain{Keyring(service)};
  services.keychain = &keychain;
  auto app = std::make_unique<AppDelegate>(services);
  QSignalSpy settled(app.get(), &AppDelegate::dataKeysSettled);
  app->applicationDidFinishLaunching();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() >= 1; }, 30000));
  EXPECT_FALSE(app->journalKeyInstalled());
  EXPECT_EQ(monitoredCalls(busLog, "Prompt").size(), 0u) << "a read raised a prompt";

  // The operator picks the fix and cancels the prompt it raises.
  app->performHealthFix(HealthFixAction::unlockKeyring);
  std::vector<std::string> prompts;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        prompts = monitoredCalls(busLog, "Prompt");
        return !prompts.empty();
      },
      30000));
  const auto at = prompts[0].find("path=");
  ASSERT_NE(at, std::string::npos) << prompts[0];
  const std::string path = prompts[0].substr(at + 5, prompts[0].find(';', at) - at - 5);
  // Cancelled: dismissed through its D-Bus interface, unless no prompter could start, which
  // dismisses it already.
  QProcess::execute(
      "gdbus", {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                QString::fromStdString(path), "--method", "org.freedesktop.Secret.Prompt.Dismiss"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() >= 2; }, 30000));
  EXPECT_FALSE(app->journalKeyInstalled());

  // Retries, hurried here, read again but never prompt.
  auto* retry = app->findChild<QTimer*>("dataKeyRetry");
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->isActive());
  retry->start(200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() >= 6; }, 60000));
  EXPECT_FALSE(app->journalKeyInstalled());
  EXPECT_EQ(monitoredCalls(busLog, "Unlock").size(), 1u);
  EXPECT_EQ(monitoredCalls(busLog, "Prompt").size(), 1u);

  const auto items = HealthEngine::evaluate(app->healthSnapshot(std::chrono::system_clock::now()));
  const auto journal = std::find_if(items.begin(), items.end(), [](const HealthItem& item) {
    return item.id == HealthCheckID::journal;
  });
  ASSERT_NE(journal, items.end());
  EXPECT_EQ(journal->state, HealthState::broken);
  EXPECT_EQ(journal->fix, HealthFixAction::unlockKeyring);
  Observation seen;
  seen.at = seen.until = "2026-07-01T09:00:00Z";
  seen.app = "org.example.Editor";
  seen.title = "Quarterly plan";
  app->journal().append(seen, "2026-07-01");
  EXPECT_FALSE(std::filesystem::exists(app->journal().url("2026-07-01")));
  app->applicationWillTerminate();
  app.reset();
  monitor.terminate();
  monitor.waitForFinished();
}

}  // namespace
}  // namespace lumo
