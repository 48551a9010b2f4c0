// The real executable at rest: on an idle desktop with accessibility on and an onboarded
// workspace (the half minute's a workspace in daily use: 200 spaces of 100 commitments,
// 20,000 verdicts), nothing changes, so the process should hardly wake, whatever the
// workspace holds. Counted, not
// timed: every wake of every thread is a context switch in /proc. CTest runs it on a
// desktop of its own (scripts/quiet-desktop): after the suite's other tests the shared one
// made the same binary wake 48 to 76 times in this window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/A11yCalls.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/ThreadWakes.hpp"
#include "app/testing/XClients.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// What a quiet half minute may cost: the minute's pass (health, perception's sanity sample
// and the strip's resting refresh share its wake) and the odd preempted thread on a loaded
// machine (8 to 10 here with 200 spaces; 10 to 20 before the strip joined the minute's
// pass), far under what polling every few seconds costs (65 to 76 in this window: the call
// watch, the strip and the catch watch each on a 3–7 s timer), or anything done per space.
constexpr int kWindowSeconds = 30;
// Launch work ends first: the first perception tick and health pass, the first reads of the
// sound server, and the desktop read's retries while a portal has not answered (6 × 5 s).
constexpr int kSettleSeconds = 40;
constexpr long long kMostWakes = 30;
// With an editor in front: a window that holds the minute's sample, and its bounds. Only
// the editor's wakes Lumo causes count: its wakes from a wait (a loaded machine's
// preemptions are not wakes) beyond its own rate, read after over a spell with Lumo
// stopped (its caret, its toolkit's timers). A walk of its unchanged tree made ~480.
constexpr int kEditorWindowSeconds = 65;
constexpr int kEditorAloneSeconds = 20;
constexpr long long kMostEditorWakes = 90;
constexpr long long kMostEditorWakesCaused = 20;
// A Qt editor takes its calls over the accessibility bus, where each is seen: a read of its
// focused field is a dozen, a walk of its tree hundreds.
constexpr long long kMostCallsToAQtEditor = 5;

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

// Spaces, commitments and a ledger of verdicts, as months of use leave them: at rest none of
// it may cost a wake (a stat of its files on a worker, at the brief's turn, is all).
void fillWorkspace(const fs::path& root) {
  constexpr int kSpaces = 200, kPerSpace = 100, kVerdicts = 20000;
  const Workspace workspace(root);
  FileMemoryStore store(workspace);
  for (int s = 0; s < kSpaces; ++s) {
    const std::string id = "client-" + std::to_string(s);
    workspace.ensureSpace(id, "Client " + std::to_string(s), "client", CloudPolicy::redacted);
    std::vector<StoredCommitment> rows;
    for (int i = 0; i < kPerSpace; ++i) {
      StoredCommitment c;
      c.description = "the signed SOW for phase " + std::to_string(i);
      c.direction = i % 2 ? "i_owe" : "they_owe";
      c.dueDate = "2026-07-" + std::to_string(10 + i % 19);
      c.observedAt = "2026-07-01T10:00:00Z";
      rows.push_back(c);
    }
    store.replaceCommitments(id, rows);
  }
  Json ledger = Json::array();
  for (int i = 0; i < kVerdicts; ++i) {
    ledger.push_back({{"key", "client-" + std::to_string(i % kSpaces) +
                                  "|the signed SOW for phase " + std::to_string(i * 7 % kPerSpace)},
                      {"status", i % 3 ? "done" : "snoozed"},
                      {"until", "2026-07-20"},
                      {"at", "2026-07-01T10:00:00Z"}});
  }
  writeFileAtomically(workspace.agentDir() / "commitment-resolutions.json", ledger.dump(2));
}

// What the process reads of the spaces, seen by an inotify watch of the spaces folder and of
// each space's folder: a listing of the spaces folder (every whole look at the spaces
// begins with one) and each file opened in a space's folder. Stats are not seen, but a
// walk of every space has to list them first.
class SpacesReads {
 public:
  explicit SpacesReads(const fs::path& spaces) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!fd_) return;
    spacesWatch_ = ::inotify_add_watch(fd_.get(), spaces.c_str(), IN_OPEN | IN_ONLYDIR);
    for (const auto& entry : fs::directory_iterator(spaces))
      if (entry.is_directory()) ::inotify_add_watch(fd_.get(), entry.path().c_str(), IN_OPEN);
  }
  bool ok() const { return fd_ && spacesWatch_ >= 0; }
  // What was read since the last call.
  struct Counts {
    long long listings = 0, filesOpened = 0;
  };
  Counts take() {
    Counts counts;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = ::read(fd_.get(), buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        at += static_cast<ssize_t>(sizeof event + event.len);
        if (event.wd == spacesWatch_ && event.len == 0) ++counts.listings;
        if (event.wd != spacesWatch_ && event.len > 0 && !(event.mask & IN_ISDIR))
          ++counts.filesOpened;
      }
    }
    return counts;
  }

 private:
  UniqueFd fd_;
  int spacesWatch_ = -1;
};

// CPU time the process has used so far, in clock ticks; -1 once it is gone.
long long cpuTicks(qint64 pid) {
  const auto stat = readFile(fs::path("/proc") / std::to_string(pid) / "stat");
  if (!stat) return -1;
  // After the name (which may hold spaces): state, then ten fields before utime and stime.
  std::istringstream fields(stat->substr(stat->rfind(')') + 2));
  std::string skipped;
  for (int i = 0; i < 11; ++i) fields >> skipped;
  long long user = 0, system = 0;
  fields >> user >> system;
  return user + system;
}

// Launch work ends at the machine's pace: on a loaded one the first reads of 200 spaces can
// outlast the usual settle, and their wakes were counted as rest (300 to 800 in the window).
// After the settle, waits for a 3 s spell that costs under 30 ms of CPU, for two minutes at
// most, so a process that never comes to rest still fails on what it does.
void settle(qint64 pid) {
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  const long long hz = ::sysconf(_SC_CLK_TCK);
  for (int spell = 0; spell < 40; ++spell) {
    const long long before = cpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long long after = cpuTicks(pid);
    if (before < 0 || after < 0 || (after - before) * 1000 / hz < 30) return;
  }
}

// The assistant of an onboarded operator, launched on the test display with accessibility on.
class AppDelegateIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    accessibility_.emplace();
    ASSERT_TRUE(accessibility_->ok());
    lumo_.emplace(dir_.path());
    fs::create_directories(lumo_->workspace() / "agent");
    writeFileAtomically(lumo_->workspace() / "agent" / "onboarded.flag", "");
  }
  // Each test fills the workspace first when it wants more than an empty one.
  QProcess& launch() {
    app_ = &lumo_->start(false);
    EXPECT_TRUE(lumo_->launched(*app_)) << output();
    return *app_;
  }
  std::string output() { return lumo_->output(*app_).toStdString(); }

  std::optional<test::A11yEnabled> accessibility_;
  test::TempDir dir_;
  std::optional<test::LaunchedLumo> lumo_;
  QProcess* app_ = nullptr;
};

// The wakes of every thread of each process over the same `seconds`, with a line per thread
// that woke (its count, id and name) for the reader of a failure.
struct Wakes {
  long long total = 0;
  std::string detail;
};

// `fromWaits` counts only the wakes of threads that waited (not their preemptions).
std::vector<Wakes> countWakes(const std::vector<qint64>& pids, int seconds,
                              const std::vector<bool>& fromWaits = {}) {
  const auto waitsOnly = [&](std::size_t i) { return i < fromWaits.size() && fromWaits[i]; };
  std::vector<std::map<std::string, long long>> before;
  for (std::size_t i = 0; i < pids.size(); ++i)
    before.push_back(test::switchesByThread(pids[i], waitsOnly(i)));
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::vector<Wakes> each(pids.size());
  for (std::size_t i = 0; i < pids.size(); ++i) {
    const auto after = test::switchesByThread(pids[i], waitsOnly(i));
    std::map<std::string, long long> byThread;
    for (const auto& [tid, woke] : test::wakesByThread(before[i], after)) {
      const auto name =
          readFile(fs::path("/proc") / std::to_string(pids[i]) / "task" / tid / "comm");
      byThread[tid + " " + (name ? *name : std::string("?\n"))] = woke;
      each[i].total += woke;
    }
    for (const auto& [thread, n] : byThread) each[i].detail += std::to_string(n) + "  " + thread;
  }
  return each;
}

// At rest nothing is done per space either: the window holds the minute's pass (the tray's
// ready count, perception's sample), and no look at the spaces lists their folder or opens
// a space's file; a change is found by the spaces' watch.
TEST_F(AppDelegateIdle, AnIdleHalfMinuteHardlyWakesTheProcess) {
  fillWorkspace(lumo_->workspace());
  SpacesReads reads(lumo_->workspace() / "spaces");
  ASSERT_TRUE(reads.ok());
  QProcess& app = launch();
  settle(app.processId());
  ASSERT_EQ(app.state(), QProcess::Running) << output();
  // The launch's first looks read the spaces whole: the watch sees what a walk does.
  const auto launchReads = reads.take();
  EXPECT_GE(launchReads.listings, 1) << "the launch's first look at the spaces was not seen";

  const auto wakes = countWakes({app.processId()}, kWindowSeconds).front();
  const auto restReads = reads.take();
  std::cout << "spaces folder listed " << launchReads.listings << " times and "
            << launchReads.filesOpened << " space files opened in the launch's " << kSettleSeconds
            << " s, " << restReads.listings << " and " << restReads.filesOpened << " at rest\n";
  EXPECT_EQ(restReads.listings, 0) << "the spaces were looked at whole at rest";
  EXPECT_EQ(restReads.filesOpened, 0) << "a space's file was read at rest";
  std::cout << "idle wakes in " << kWindowSeconds << " s: " << wakes.total << "\n" << wakes.detail;
  if (wakes.total > kMostWakes) {
    ADD_FAILURE() << wakes.total << " wakes in " << kWindowSeconds << " s, more than " << kMostWakes
                  << "\n"
                  << wakes.detail << output() << straceOf(app.processId());
  }
}

// An ordinary editor in front, left alone: its tree was read when it came to the front and
// nothing changed it since, so the minute's sample reads nothing of it again. Each walk of
// a tree is a call per element to the editor's process: it wakes as often as Lumo does.
TEST_F(AppDelegateIdle, AnIdleEditorInFrontIsNotReadAgain) {
  QProcess& app = launch();
  QString text;
  for (int i = 0; i < 60; ++i) text += QString("Line %1 of the notes\n").arg(i);
  test::Probe editor({"--title", "Notes", "--view", text, "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(editor.ok());
  editor.activate();
  settle(app.processId());
  ASSERT_EQ(app.state(), QProcess::Running) << output();

  // The minute's sample falls inside the window.
  const auto wakes =
      countWakes({app.processId(), editor.pid()}, kEditorWindowSeconds, {false, true});
  // Then the editor alone: Lumo stopped, so nothing reads it.
  ASSERT_EQ(::kill(static_cast<pid_t>(app.processId()), SIGSTOP), 0);
  const auto alone = countWakes({editor.pid()}, kEditorAloneSeconds, {true}).front();
  ::kill(static_cast<pid_t>(app.processId()), SIGCONT);
  const long long own = alone.total * kEditorWindowSeconds / kEditorAloneSeconds;
  const long long caused = wakes[1].total - own;
  std::cout << "wakes in " << kEditorWindowSeconds << " s with an idle editor in front: lumo "
            << wakes[0].total << ", the editor " << wakes[1].total << " (" << own
            << " at its own rate)\n"
            << wakes[0].detail;
  EXPECT_LE(wakes[0].total, kMostEditorWakes) << wakes[0].detail << output();
  EXPECT_LE(caused, kMostEditorWakesCaused)
      << "the editor's wakes with Lumo:\n"
      << wakes[1].detail << "alone, in " << kEditorAloneSeconds << " s:\n"
      << alone.detail;
}

// The same with a Qt editor in front, whose calls are counted one by one.
TEST_F(AppDelegateIdle, AnIdleQtEditorInFrontIsNotAskedAgain) {
  QProcess& app = launch();
  QString text;
  for (int i = 0; i < 60; ++i) text += QString("Line %1 of the notes\n").arg(i);
  test::Probe editor({"--title", "Qt notes", "--plain", text, "--focus-edit"});
  ASSERT_TRUE(editor.ok());
  editor.activate();
  settle(app.processId());
  ASSERT_EQ(app.state(), QProcess::Running) << output();

  test::A11yCalls calls;
  ASSERT_TRUE(calls.ok()) << "no monitor of the accessibility bus (dbus-monitor)";
  // The minute's sample falls inside the window.
  std::this_thread::sleep_for(std::chrono::seconds(kEditorWindowSeconds));
  const long long asked = calls.stop(static_cast<pid_t>(app.processId()), editor.pid());
  std::cout << "calls into an idle Qt editor in " << kEditorWindowSeconds << " s: " << asked
            << "\n";
  EXPECT_LE(asked, kMostCallsToAQtEditor) << output();
}

// Libraries only a feature the resting process does not use calls are loaded at that
// feature's first call: each one mapped costs its loader-read pages and relocated data for
// the life of the process. At rest on X11, on the default file store, on a workspace in
// daily use (the launch pushes its day card), with an editor in front (perception reading
// it) and the call watch armed, none is mapped.
TEST_F(AppDelegateIdle, LibrariesOfFeaturesNotInUseStayUnloadedAtRest) {
  fillWorkspace(lumo_->workspace());
  QProcess& app = launch();
  QString text;
  for (int i = 0; i < 60; ++i) text += QString("Line %1 of the notes\n").arg(i);
  test::Probe editor({"--title", "Notes", "--view", text, "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(editor.ok());
  editor.activate();
  settle(app.processId());
  ASSERT_EQ(app.state(), QProcess::Running) << output();
  // GIO is not among them: the first card shown (here the launch's pushed day card) reads the
  // desktop's reduce-motion setting through GSettings, which keeps it mapped from then on.
  const auto maps = readFile(fs::path("/proc") / std::to_string(app.processId()) / "maps");
  ASSERT_TRUE(maps.has_value());
  struct Case {
    std::string library, loadedBy;
  };
  const std::vector<Case> cases = {
      {"/libsqlite3.so", "the SQLite memory store and a backup of its database"},
      {"/libcurl.so", "the first request to a model or the update check"},
      {"/libtesseract.so", "reading text off the screen"},
      {"/libsecret-1.so", "the keyring (through its helper)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(maps->find(c.library), std::string::npos)
        << c.library << " is mapped at rest; only " << c.loadedBy << " needs it";
}

// Every X connection costs the process its client buffers and a wake per event it is sent
// (and a switch read again on each): the features that follow windows on the main thread,
// perception among them, share one and Qt keeps its own. The presses elsewhere are listened
// for only while a panel shows: at rest a click in another window wakes nothing here.
TEST_F(AppDelegateIdle, FeaturesShareTheirXConnections) {
  QProcess& app = launch();
  // Perception, the island and the call watch are up within seconds of the launch line; a
  // slow machine is given longer to open what it opens.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  auto clients = test::xClientsOf(app.processId());
  ASSERT_TRUE(clients.has_value()) << "the X server does not answer X-Resource queries";
  for (int waited = 0; *clients < 2 && waited < 20; ++waited) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    clients = test::xClientsOf(app.processId()).value_or(0);
  }
  ASSERT_EQ(app.state(), QProcess::Running) << output();
  EXPECT_EQ(*clients, 2) << "Qt's and the shared desktop's";
}

}  // namespace
}  // namespace lumo
