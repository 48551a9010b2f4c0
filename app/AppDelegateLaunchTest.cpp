// The real executable, started the way a desktop starts it: one copy at a time.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/testing/QtApp.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Each launch gets the same private home, config and runtime folders, as two launches by
// one user would.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    for (const char* sub : {"home", "config", "run"}) fs::create_directories(dir_ / sub);
    ::chmod((dir_ / "run").c_str(), 0700);
  }
  void TearDown() override {
    for (auto& process : processes_) {
      if (process->state() != QProcess::NotRunning) {
        ::kill(pid_t(process->processId()), SIGTERM);
        process->waitForFinished(10000);
      }
    }
  }

  // Starts a copy and waits until it has taken its place (its first log line).
  QProcess& start(bool preview, const std::map<QString, QString>& extra = {}) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString((dir_ / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir_ / "run").string()));
    env.remove("LUMO_WORKSPACE");
    env.remove("QT_QPA_PLATFORM");
    if (preview) {
      env.insert("LUMO_UI_PREVIEW", "day");
    } else {
      env.insert("LUMO_WORKSPACE", QString::fromStdString((dir_ / "ws").string()));
    }
    for (const auto& [name, value] : extra) env.insert(name, value);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(LUMO_EXECUTABLE, {});
    EXPECT_TRUE(process->waitForStarted());
    processes_.push_back(std::move(process));
    QProcess& started = *processes_.back();
    EXPECT_TRUE(waitForOutput(started, "lumo 0.1.0 on")) << output(started).toStdString();
    return started;
  }

  bool waitForOutput(QProcess& process, const char* text) {
    QDeadlineTimer deadline(20000);
    while (!output(process).contains(text)) {
      if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return false;
      process.waitForReadyRead(100);
    }
    return true;
  }

  QByteArray output(QProcess& process) {
    outputs_[&process] += process.readAllStandardOutput();
    return outputs_[&process];
  }

  static bool exitedCleanly(QProcess& process) {
    return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  }

  test::TempDir dir_;
  std::vector<std::unique_ptr<QProcess>> processes_;
  std::map<QProcess*, QByteArray> outputs_;
};

TEST_F(LaunchTest, TheNewestLaunchWinsAndTheFirstShutsDownCleanly) {
  QProcess& first = start(false);
  const auto firstPid = first.processId();
  QProcess& second = start(false);
  EXPECT_TRUE(exitedCleanly(first)) << output(first).toStdString();
  EXPECT_TRUE(output(first).contains("shut down"));
  EXPECT_TRUE(output(second).contains(
      QString("terminating a previous Lumo instance (pid %1) — this launch wins")
          .arg(firstPid)
          .toUtf8()));
  EXPECT_EQ(second.state(), QProcess::Running);
  ::kill(pid_t(second.processId()), SIGTERM);
  EXPECT_TRUE(exitedCleanly(second)) << output(second).toStdString();
}

TEST_F(LaunchTest, APreviewCopySurvivesOnlyPreviewLaunches) {
  QProcess& preview = start(true);
  const auto previewPid = preview.processId();
  QProcess& another = start(true);
  EXPECT_FALSE(output(another).contains("terminating"));
  EXPECT_EQ(preview.state(), QProcess::Running);
  // A preview without LUMO_WORKSPACE never writes into the operator's workspace.
  EXPECT_FALSE(fs::exists(dir_ / "home" / "lumo"));

  QProcess& normal = start(false);
  EXPECT_TRUE(exitedCleanly(preview)) << output(preview).toStdString();
  EXPECT_TRUE(exitedCleanly(another)) << output(another).toStdString();
  EXPECT_TRUE(output(normal).contains(QString("(pid %1)").arg(previewPid).toUtf8()));
}

TEST_F(LaunchTest, AnEmptyWorkspaceOpensTheWelcomeCardBlind) {
  QProcess& lumo = start(false);
  ASSERT_TRUE(waitForOutput(lumo, "onboarding: welcome card")) << output(lumo).toStdString();
  EXPECT_TRUE(fs::exists(dir_ / "ws" / "agent" / "blind.flag"));
  EXPECT_FALSE(fs::exists(dir_ / "ws" / "agent" / "onboarded.flag"));
  // The panel is a real window on the display.
  QProcess search;
  search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Lumo onboarding$"});
  ASSERT_TRUE(search.waitForFinished(15000));
  EXPECT_FALSE(search.readAllStandardOutput().trimmed().isEmpty());
  ::kill(pid_t(lumo.processId()), SIGTERM);
  EXPECT_TRUE(exitedCleanly(lumo)) << output(lumo).toStdString();
  // Quitting half way leaves both markers as they were: the ceremony returns next time.
  EXPECT_TRUE(fs::exists(dir_ / "ws" / "agent" / "blind.flag"));
  EXPECT_FALSE(fs::exists(dir_ / "ws" / "agent" / "onboarded.flag"));
}

// Without a session bus there is no accessibility, no keyring and no desktop events, and
// the assistant keeps running on what it has.
TEST_F(LaunchTest, WithoutASessionBusTheAppKeepsRunning) {
  const QString noBus = QString::fromStdString("unix:path=" + (dir_ / "no-bus").string());
  QProcess& lumo = start(false, {{"DBUS_SESSION_BUS_ADDRESS", noBus}});
  ASSERT_TRUE(waitForOutput(lumo, "onboarding: welcome card")) << output(lumo).toStdString();
  // Long enough for the perception and accessibility workers to have started and asked.
  QTest::qWait(8000);
  ASSERT_EQ(lumo.state(), QProcess::Running) << output(lumo).toStdString();
  ::kill(pid_t(lumo.processId()), SIGTERM);
  EXPECT_TRUE(exitedCleanly(lumo)) << output(lumo).toStdString();
}

TEST_F(LaunchTest, TheMotionCheckRunsInsteadOfTheApp) {
  QProcess lumo;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString((dir_ / "home").string()));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir_ / "run").string()));
  env.insert("LUMO_WORKSPACE", QString::fromStdString((dir_ / "ws").string()));
  env.insert("LUMO_MOTION_CHECK", "1");
  lumo.setProcessEnvironment(env);
  lumo.setProcessChannelMode(QProcess::MergedChannels);
  lumo.start(LUMO_EXECUTABLE, {});
  ASSERT_TRUE(exitedCleanly(lumo)) << output(lumo).toStdString();
  const QByteArray out = output(lumo);
  EXPECT_TRUE(out.contains("Motion self-test: 8/8 passed")) << out.toStdString();
  EXPECT_FALSE(out.contains("lumo 0.1.0 on")) << out.toStdString();
  EXPECT_FALSE(fs::exists(dir_ / "ws"));
}

}  // namespace
}  // namespace lumo
