/*
 * Checks what a dead process leaves behind by letting forked children really die, then having a
 * second subscriber on the same workspace collect their records as the next launch would. The pid
 * that inChild returns is the key: it names the child's record, drives the running callback and
 * picks the child's payload out of what payloads reads back. The remaining tests stay in the test
 * process and check payload file names and a clean finish.
 */
#include "app/platform/diagnostics/MetricKitDiagnosticsSubscriber.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/shell/DiagnosticPayloads.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// Runs `body` in a child process that installs the subscriber first; returns its pid once
// it has ended, and how.
std::pair<int, int> inChild(const Workspace& workspace, void (*body)()) {
  // The child installs its own handlers and record, so the crash stays out of the test process. It
  // leaves through _exit, which runs neither destructors nor the rest of the test run, and
  // finishCleanly is not called, so its record stays in the folder.
  const pid_t pid = ::fork();
  if (pid == 0) {
    MetricKitDiagnosticsSubscriber subscriber(workspace);
    // Status 90 is an ordinary exit, so a failed install fails the WIFSIGNALED assertions instead
    // of passing for a crash.
    if (!subscriber.install()) ::_exit(90);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {pid, status};
}

std::vector<Json> payloads(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("diagnostic-")) files.push_back(entry.path());
  }
  // Directory order is unspecified, so the paths are sorted. This is name order, not writing
  // order: a name ending in Z-2.json sorts before the one ending in Z.json, because '-' comes
  // before '.'.
  std::sort(files.begin(), files.end());
  std::vector<Json> result;
  for (const auto& file : files) result.push_back(Json::parse(*readFile(file)));
  return result;
}

TEST(MetricKitDiagnosticsSubscriberTest, ACrashAndAKillEachLeaveOnePayloadNextLaunch) {
  test::TempDir tmp;
  const Workspace workspace(tmp.path());
  const auto [crashed, crashStatus] = inChild(workspace, [] { ::raise(SIGSEGV); });
  ASSERT_TRUE(WIFSIGNALED(crashStatus));
  EXPECT_EQ(WTERMSIG(crashStatus), SIGSEGV);  // the default action still ends it
  // SIGKILL cannot be caught, so the handler writes nothing and the record stays as install left
  // it, open but empty. That is why its payload has a null signal.
  const auto [killed, killStatus] = inChild(workspace, [] { ::kill(::getpid(), SIGKILL); });
  ASSERT_TRUE(WIFSIGNALED(killStatus));
  const auto [clean, cleanStatus] = inChild(workspace, [] {});
  ASSERT_TRUE(WIFEXITED(cleanStatus));  // exits without finishCleanly: counts as unclean

  MetricKitDiagnosticsSubscriber launch(workspace);
  const fs::path dir = launch.dir();
  EXPECT_EQ(dir, tmp.path() / "agent" / "diagnostics");
  writeFileAtomically(dir / ".crash-notapid", "junk");
  writeFileAtomically(dir / DiagnosticPayloads::crashMarkerName(424242), "\xff\xfe garbage");
  // The child is already reaped; the callback merely claims that its pid still runs.
  const int live = crashed;  // a copy that still runs keeps its record
  const auto written = launch.collectLeftovers([&](int pid) { return pid == live; }, "1.2.3");
  // Four records carry a pid: crashed, killed, clean and 424242. Holding back crashed leaves
  // three.
  EXPECT_EQ(written.size(), 3u);  // killed, the clean-but-unfinished one, the garbage
  EXPECT_TRUE(fs::exists(dir / DiagnosticPayloads::crashMarkerName(crashed)));
  EXPECT_FALSE(fs::exists(dir / DiagnosticPayloads::crashMarkerName(killed)));

  // Only the record held back before is left, so a count of one also shows that the first pass
  // used up the other three.
  const auto second = launch.collectLeftovers([](int) { return false; }, "1.2.3");
  ASSERT_EQ(second.size(), 1u);
  int crashes = 0, unclean = 0;
  for (const Json& payload : payloads(dir)) {
    EXPECT_EQ(payload["appVersion"], "1.2.3");
    if (payload["pid"] == crashed) {
      ++crashes;
      EXPECT_EQ(payload["kind"], "crash");
      EXPECT_EQ(payload["signal"], SIGSEGV);
      EXPECT_FALSE(payload["backtrace"].empty());
    } else if (payload["pid"] == killed || payload["pid"] == clean) {
      ++unclean;
      EXPECT_EQ(payload["kind"], "uncleanExit");
      EXPECT_TRUE(payload["signal"].is_null());
    }
  }
  EXPECT_EQ(crashes, 1);
  EXPECT_EQ(unclean, 2);
  EXPECT_TRUE(fs::exists(dir / ".crash-notapid"));  // not a record: left alone
}

// Never set; being volatile, it must be read on every call, so the compiler cannot treat the
// recursion as endless.
volatile bool stopRecursion = false;

// Each call needs at least the 512 bytes of its volatile array, and the addition after the
// recursive call keeps it from being a plain tail call. A stack of 8 MiB is therefore gone within
// 16384 calls.
int deeper(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (stopRecursion) return 0;
  return deeper(depth + 1) + frame[0];
}

// The handler runs on a stack of its own: an overflowed stack still leaves the crash and
// its frames.
TEST(MetricKitDiagnosticsSubscriberTest, AStackOverflowLeavesACrashWithItsFrames) {
  test::TempDir tmp;
  const Workspace workspace(tmp.path());
  const auto [crashed, status] = inChild(workspace, [] { ::_exit(deeper(0)); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  MetricKitDiagnosticsSubscriber launch(workspace);
  ASSERT_EQ(launch.collectLeftovers([](int) { return false; }, "1.2.3").size(), 1u);
  const auto written = payloads(launch.dir());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["pid"], crashed);
  EXPECT_EQ(written[0]["kind"], "crash");
  EXPECT_EQ(written[0]["signal"], SIGSEGV);
  EXPECT_FALSE(written[0]["backtrace"].empty());
}

TEST(MetricKitDiagnosticsSubscriberTest, PayloadsOfOneSecondNeverReplaceEachOther) {
  test::TempDir tmp;
  const TimePoint now = *parseInternetDateTime("2026-07-12T11:03:07Z");
  const auto a = DiagnosticPayloads::write(tmp.path(), "{}", now);
  // The stamp in the name counts whole seconds, so all three writes want the same name; the later
  // ones get a counter that starts at 2.
  const auto b = DiagnosticPayloads::write(tmp.path(), "{}", now);
  const auto c = DiagnosticPayloads::write(tmp.path(), "{}", now);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->filename(), "diagnostic-2026-07-12T11-03-07Z.json");
  EXPECT_EQ(b->filename(), "diagnostic-2026-07-12T11-03-07Z-2.json");
  EXPECT_EQ(c->filename(), "diagnostic-2026-07-12T11-03-07Z-3.json");
}

TEST(MetricKitDiagnosticsSubscriberTest, AFinishedProcessLeavesNothing) {
  test::TempDir tmp;
  const Workspace workspace(tmp.path());
  MetricKitDiagnosticsSubscriber subscriber(workspace);
  ASSERT_TRUE(subscriber.install());
  // Without this check the empty folder below would prove nothing, as it would also be empty had
  // install made no record.
  EXPECT_TRUE(fs::exists(subscriber.dir() / DiagnosticPayloads::crashMarkerName(::getpid())));
  subscriber.finishCleanly();
  EXPECT_TRUE(fs::is_empty(subscriber.dir()));
}

}  // namespace
}  // namespace lumo
