// The real executable at rest: on an idle desktop with accessibility on and an empty,
// onboarded workspace, nothing changes, so the process should hardly wake. Counted, not
// timed: every wake of every thread is a context switch in /proc. CTest runs it alone on a
// desktop of its own (scripts/quiet-desktop): after the suite's other tests the shared one
// made the same binary wake 48 to 76 times in this window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "app/testing/A11yEnabled.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/ThreadWakes.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// What a quiet half minute may cost: a slow safety tick or two per source, the minute's
// health pass and the odd preempted thread on a loaded machine (10 to 20 here), far under
// what polling every few seconds costs (65 to 76 in this window: the call watch, the strip
// and the catch watch each on a 3–7 s timer).
constexpr int kWindowSeconds = 30;
// Launch work ends first: the first perception tick and health pass, the first reads of the
// sound server, and the desktop read's retries while a portal has not answered (6 × 5 s).
constexpr int kSettleSeconds = 40;
constexpr long long kMostWakes = 40;

// What the process does in another half minute, for the reader of a failure: every system
// call of every thread with its time, so the wake that should not be there can be named.
std::string straceOf(qint64 pid) {
  test::TempDir dir;
  const auto out = dir.path() / "strace.txt";
  QProcess strace;
  strace.setProcessChannelMode(QProcess::MergedChannels);
  strace.start("strace", {"-f", "-tt", "-o", QString::fromStdString(out.string()), "-p",
                          QString::number(pid)});
  if (!strace.waitForStarted()) return "(strace did not start: scripts/install-deps)\n";
  std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
  strace.terminate();  // strace detaches on SIGTERM
  strace.waitForFinished(10000);
  return "strace -f -tt of the next " + std::to_string(kWindowSeconds) + " s:\n" +
         readFile(out).value_or("(nothing written: " + strace.readAll().toStdString() + ")\n");
}

TEST(AppDelegateIdle, AnIdleHalfMinuteHardlyWakesTheProcess) {
  test::qtApp();
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
  test::A11yEnabled accessibility;
  ASSERT_TRUE(accessibility.ok());
  test::TempDir dir;
  test::LaunchedLumo lumo(dir.path());
  fs::create_directories(lumo.workspace() / "agent");
  writeFileAtomically(lumo.workspace() / "agent" / "onboarded.flag", "");
  QProcess& app = lumo.start(false);
  ASSERT_TRUE(lumo.launched(app)) << lumo.output(app).toStdString();
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  ASSERT_EQ(app.state(), QProcess::Running) << lumo.output(app).toStdString();

  const auto before = test::switchesByThread(app.processId());
  std::this_thread::sleep_for(std::chrono::seconds(kWindowSeconds));
  const auto after = test::switchesByThread(app.processId());
  const long long wakes = test::wakesBetween(before, after);
  // Which threads woke, by name, for the reader of a failure.
  std::map<std::string, long long> byThread;
  for (const auto& [tid, woke] : test::wakesByThread(before, after)) {
    const auto name =
        readFile(fs::path("/proc") / std::to_string(app.processId()) / "task" / tid / "comm");
    byThread[tid + " " + (name ? *name : std::string("?\n"))] = woke;
  }
  std::string detail;
  for (const auto& [thread, n] : byThread) detail += std::to_string(n) + "  " + thread;
  std::cout << "idle wakes in " << kWindowSeconds << " s: " << wakes << "\n" << detail;
  if (wakes > kMostWakes) {
    ADD_FAILURE() << wakes << " wakes in " << kWindowSeconds << " s, more than " << kMostWakes
                  << "\n"
                  << detail << lumo.output(app).toStdString() << straceOf(app.processId());
  }
}

}  // namespace
}  // namespace lumo
