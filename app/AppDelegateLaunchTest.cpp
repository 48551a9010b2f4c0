// The real executable, started the way a desktop starts it: one copy at a time.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <vector>

#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/shell/DiagnosticPayloads.hpp"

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
  }

  // Starts a copy and waits until it has taken its place (its first log line).
  QProcess& start(bool preview, const std::map<QString, QString>& extra = {}) {
    QProcess& started = lumo_.start(preview, extra);
    EXPECT_TRUE(lumo_.launched(started)) << output(started).toStdString();
    return started;
  }
  bool waitForOutput(QProcess& process, const char* text) {
    return lumo_.waitForOutput(process, text);
  }
  QByteArray output(QProcess& process) { return lumo_.output(process); }
  static bool exitedCleanly(QProcess& process) {
    return test::LaunchedLumo::exitedCleanly(process);
  }

  test::TempDir dir_;
  test::LaunchedLumo lumo_{dir_.path()};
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

// The process's visible panels: windows straight under the root, where the window manager
// leaves the island's panels (managed windows sit in its frames, the tray icon in the tray).
QSet<QString> visiblePanels(qint64 pid) {
  QProcess search;
  search.start("xdotool", {"search", "--maxdepth", "1", "--onlyvisible", "--pid",
                           QString::number(pid), "--name", "^Lumo$"});
  search.waitForFinished(15000);
  QSet<QString> windows;
  for (const auto& id : QString::fromUtf8(search.readAllStandardOutput()).split('\n')) {
    if (!id.trimmed().isEmpty()) windows.insert(id.trimmed());
  }
  return windows;
}

// A panel of that process shows that was not there before.
bool showsNewPanel(qint64 pid, const QSet<QString>& before) {
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired()) {
    if (!(visiblePanels(pid) - before).isEmpty()) return true;
    QTest::qWait(100);
  }
  return false;
}

// The desktop's shortcut or launcher runs `lumo --summon`: the running copy shows the day
// card and the summoning copy ends at once, leaving the running one in place.
TEST_F(LaunchTest, SummonShowsTheRunningCopysDayCard) {
  writeFileAtomically(lumo_.workspace() / "agent" / "onboarded.flag", "");
  QProcess& running = start(false);
  ASSERT_TRUE(waitForOutput(running, "perception: ")) << output(running).toStdString();
  const QSet<QString> before = visiblePanels(running.processId());
  QProcess& summon = lumo_.spawn(lumo_.environment(false), {"--summon"});
  ASSERT_TRUE(exitedCleanly(summon)) << output(summon).toStdString();
  EXPECT_TRUE(output(summon).contains("the running Lumo shows your day"))
      << output(summon).toStdString();
  EXPECT_FALSE(output(summon).contains(test::LaunchedLumo::launchedLine));

  ASSERT_TRUE(waitForOutput(running, "day card asked for (90 s, summoned)"))
      << output(running).toStdString();
  EXPECT_TRUE(showsNewPanel(running.processId(), before))
      << output(running).toStdString() << test::LaunchedLumo::stacksOf(running);
  EXPECT_FALSE(output(running).contains("terminating"));
  ASSERT_EQ(running.state(), QProcess::Running);
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(exitedCleanly(running)) << output(running).toStdString();
}

// Help, the version and anything unknown are answered before the running copy is claimed:
// it goes on as it was, and a mistyped command is refused with the usage.
TEST_F(LaunchTest, ArgumentsAreAnsweredWithoutEndingTheRunningCopy) {
  writeFileAtomically(lumo_.workspace() / "agent" / "onboarded.flag", "");
  QProcess& running = start(false);
  struct Case {
    QStringList arguments;
    int status;
    const char* said;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: lumo [--summon | --help | --version]"},
      {{"--version"}, 0, "lumo 0.1.0"},
      {{"review"}, 2, "lumo: unknown command 'review'"},
      {{"week", "--json"}, 2, "lumo: unknown command 'week'"},
      {{"--summon", "--verbose"}, 2, "lumo: unknown option '--verbose'"},
  };
  for (const auto& c : cases) {
    QProcess& asked = lumo_.spawn(lumo_.environment(false), c.arguments);
    const std::string args = c.arguments.join(' ').toStdString();
    ASSERT_TRUE(asked.waitForFinished(15000)) << args;
    EXPECT_EQ(asked.exitStatus(), QProcess::NormalExit) << args;
    EXPECT_EQ(asked.exitCode(), c.status) << args;
    EXPECT_TRUE(output(asked).contains(c.said)) << args << ": " << output(asked).toStdString();
    if (c.status != 0) EXPECT_TRUE(output(asked).contains("Usage: lumo")) << args;
    EXPECT_FALSE(output(asked).contains(test::LaunchedLumo::launchedLine)) << args;
  }
  EXPECT_FALSE(output(running).contains("terminating")) << output(running).toStdString();
  EXPECT_FALSE(output(running).contains("day card asked for")) << output(running).toStdString();
  ASSERT_EQ(running.state(), QProcess::Running);
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(exitedCleanly(running)) << output(running).toStdString();
}

// With no copy running, the key or the launcher starts Lumo, which shows the day at once.
TEST_F(LaunchTest, SummonWithNothingRunningStartsLumoOnTheDay) {
  writeFileAtomically(lumo_.workspace() / "agent" / "onboarded.flag", "");
  QProcess& summon = lumo_.spawn(lumo_.environment(false), {"--summon"});
  ASSERT_TRUE(waitForOutput(summon, "day card asked for (90 s, summoned)"))
      << output(summon).toStdString();
  EXPECT_TRUE(output(summon).contains("Lumo is not running; starting it"));
  EXPECT_TRUE(showsNewPanel(summon.processId(), {}))
      << output(summon).toStdString() << test::LaunchedLumo::stacksOf(summon);
  ASSERT_EQ(summon.state(), QProcess::Running);
  ::kill(pid_t(summon.processId()), SIGTERM);
  EXPECT_TRUE(exitedCleanly(summon)) << output(summon).toStdString();
}

// Until the first-run ceremony ends it is what a summon brings forward: no day card is
// drawn over it.
TEST_F(LaunchTest, SummonDuringTheCeremonyKeepsTheCeremony) {
  QProcess& running = start(false);
  ASSERT_TRUE(waitForOutput(running, "onboarding: welcome card")) << output(running).toStdString();
  QProcess& summon = lumo_.spawn(lumo_.environment(false), {"--summon"});
  ASSERT_TRUE(exitedCleanly(summon)) << output(summon).toStdString();
  ASSERT_TRUE(waitForOutput(running, "the first-run ceremony stays in front"))
      << output(running).toStdString();
  EXPECT_FALSE(output(running).contains("day card asked for")) << output(running).toStdString();
  EXPECT_TRUE(fs::exists(lumo_.workspace() / "agent" / "blind.flag"));
  ::kill(pid_t(running.processId()), SIGTERM);
  EXPECT_TRUE(exitedCleanly(running)) << output(running).toStdString();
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

// Every file under `root` whose bytes hold `needle`, and every core file there, by name.
std::vector<std::string> coresAndCanaries(const fs::path& root, const std::string& needle) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (name == "core" || name.starts_with("core.")) found.push_back("core " + it->path().string());
    const auto bytes = readFile(it->path());
    if (bytes && bytes->find(needle) != std::string::npos)
      found.push_back("canary in " + it->path().string());
  }
  return found;
}

// A process started with cores allowed (the limit raised to its maximum), in `folder`,
// with a canary in its environment, then ended by a segmentation fault.
QProcess& startWithCoresAllowed(QProcess& process, const QProcessEnvironment& env,
                                const fs::path& folder, const QString& program,
                                const QStringList& arguments) {
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setWorkingDirectory(QString::fromStdString(folder.string()));
  process.setChildProcessModifier([] {
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_CORE, &limit);
  });
  process.start(program, arguments);
  process.waitForStarted();
  return process;
}

// A crash of the real executable leaves the crash record and nothing else: no core in the
// folder the system keeps cores in (core_pattern "core" puts them in the working folder),
// and no copy of the process's memory (the canary in its environment) in any file the
// crash writes. A plain process crashed the same way shows this system does keep cores.
TEST_F(LaunchTest, ACrashLeavesNoCoreAndNoCopyOfTheProcesssMemory) {
  const std::string canary = "canary-" + std::to_string(::getpid()) + "-kept-out-of-cores";
  const fs::path cores = dir_ / "cores";
  fs::create_directories(cores);
  auto env = lumo_.environment(false, {{"LUMO_TEST_CANARY", QString::fromStdString(canary)}});

  QProcess plain;
  startWithCoresAllowed(plain, env, cores, "sleep", {"60"});
  ::kill(pid_t(plain.processId()), SIGSEGV);
  plain.waitForFinished(15000);
  const bool coresKept = !coresAndCanaries(cores, canary).empty();
  const auto pattern = readFile("/proc/sys/kernel/core_pattern").value_or("?");
  std::cout << "a plain process's crash left a core with the canary here: "
            << (coresKept ? "yes" : "no") << " (core_pattern " << text::trimWhitespace(pattern)
            << ")\n";
  fs::remove_all(cores);
  fs::create_directories(cores);

  QProcess lumo;
  startWithCoresAllowed(lumo, env, cores, LUMO_EXECUTABLE, {});
  ASSERT_TRUE(waitForOutput(lumo, test::LaunchedLumo::launchedLine)) << output(lumo).toStdString();
  const fs::path record = lumo_.workspace() / "agent" / "diagnostics" /
                          DiagnosticPayloads::crashMarkerName(int(lumo.processId()));
  QDeadlineTimer armed(30000);
  while (!fs::exists(record) && !armed.hasExpired()) QTest::qWait(50);
  ASSERT_TRUE(fs::exists(record)) << "the crash record is armed: " << output(lumo).toStdString();
  ::kill(pid_t(lumo.processId()), SIGSEGV);
  ASSERT_TRUE(lumo.waitForFinished(15000));
  EXPECT_EQ(lumo.exitStatus(), QProcess::CrashExit);
  EXPECT_TRUE(fs::exists(record)) << "the crash record stays, and is scanned too";
  std::vector<std::string> found = coresAndCanaries(cores, canary);
  for (const auto& more : coresAndCanaries(dir_.path(), canary)) found.push_back(more);
  EXPECT_TRUE(found.empty()) << text::join(found, "\n");
  std::cout << "files of a crash holding a core or the canary: " << found.size() << "\n";
}

}  // namespace
}  // namespace lumo
