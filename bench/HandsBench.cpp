// The hands' hot paths beside raw baselines measured in the same run:
//   ActionLedger::append                     vs  FileLock + appendLine of the same line
//   ActionLedger::all at 1k/10k/100k lines   vs  read, split and parseJson of the file
//   ActionLedger::prune of 100k              vs  read, filter and one atomic write
//   a 50-entry replay in a 10k ledger        vs  one all()
//   undoAll of 20 steps (scripted runner)    vs  one all() and 20 appends
//   ProcessShellRunner::run of true          vs  posix_spawnp + waitpid
//   8 MB on each stream                      vs  a raw poll drain of the same child
//   a git-identity step through the executor (reported alone)
//   HandActivityCenter::emit to 2 handlers   vs  a locked push_back and two calls
//   latest at 1k/10k/100k events             vs  a reverse scan; bytes held by the log
//   active at 1k/10k/100k events             vs  a whole reverse walk
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/hands/ActionLedger.hpp"
#include "kit/hands/ExecutorFlow.hpp"
#include "kit/hands/ExecutorHand.hpp"
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/hands/ProcessShellRunner.hpp"
#include "kit/memory/AtomicFileWriter.hpp"
#include "kit/memory/FileLock.hpp"

// Times the ledger, executor, shell runner and activity center against plain code doing comparable
// work on the same kind of input. Ledger inputs come from `step` and `fillLedger`, activity inputs
// from `sample` and `filledLog`, so both sides of a comparison see equal data. Benchmarks that
// touch files build their own scratch folder and share no file with another. Where an iteration
// uses up or extends its input, as pruning and undoing do, the ledger is rebuilt with the clock
// paused. The registrations at the end choose the sizes, units and iteration counts.
extern char** environ;

namespace fs = std::filesystem;
using namespace lumo;

namespace {

using Entry = ActionLedgerEntry;

// A fixed instant rather than the clock, so entry ages and the prune cutoff come out the same on
// every run.
const TimePoint kNow = *parseIso("2026-07-01T10:00:00Z");

Entry step(const std::string& session, int i, TimePoint at = kNow) {
  const std::string repo = "/home/op/src/repo";
  return Entry::now(
      "acme", session, "executor", 2, "runbook.step",
      "set git user.email to dev" + std::to_string(i) + "@example.com", std::nullopt,
      Entry::Target{std::nullopt, std::nullopt, std::nullopt, repo, std::nullopt, std::nullopt},
      Entry::Snapshot{{}, {}, {}, {}, {}, {}, "old@example.com", formatIso(at)},
      Entry::Inverse{Entry::Inverse::Kind::restoreGitConfig,
                     std::vector<std::string>{"git", "-C", repo, "config", "--local", "user.email",
                                              "old@example.com"},
                     repo, "restore user.email to old@example.com"},
      Entry::Outcome::done, "read back ok", Entry::Verify{true, "read back ok"},
      Entry::User{true, false, 1}, std::nullopt, at);
}

// A ledger of `lines` entries in sessions of 50; the older half 40 days old.
fs::path fillLedger(const fs::path& root, int lines) {
  const fs::path url = root / "action-ledger.jsonl";
  std::string content;
  std::string session;
  for (int i = 0; i < lines; ++i) {
    // Entry 0 opens S0, entry 50 opens S1, and entries 5000 to 5049 make up S100, the session the
    // replay benchmark asks for.
    if (i % 50 == 0) session = "S" + std::to_string(i / 50);
    // With 100,000 lines, entries 0 to 49,999 are dated 40 days before kNow and the rest at kNow,
    // so a 30-day cutoff splits the file in half.
    const TimePoint at = i < lines / 2 ? kNow - std::chrono::hours(24 * 40) : kNow;
    content += *step(session, i, at).encodeLine() + "\n";
  }
  // The whole text is written once, which keeps the setup free of a lock and a write for each
  // line.
  writeFileAtomically(url, content);
  return url;
}

void BM_RawLockedAppendLine(benchmark::State& state) {
  ScratchFolder scratch;
  const fs::path url = scratch.root / "action-ledger.jsonl";
  // Encoded before the loop, so the baseline times only the lock and the write.
  const std::string line = *step("S", 1).encodeLine();
  for (auto _ : state) FileLock::withLock(url, [&] { appendLine(url, line); });
}

void BM_LedgerAppend(benchmark::State& state) {
  ScratchFolder scratch;
  ActionLedger ledger(scratch.root / "action-ledger.jsonl");
  const Entry e = step("S", 1);
  for (auto _ : state) ledger.append(e);
}

void BM_RawReadSplitParse(benchmark::State& state) {
  ScratchFolder scratch;
  const fs::path url = fillLedger(scratch.root, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto content = readFile(url);
    std::size_t parsed = 0;
    // A line that does not parse adds 0 and the walk goes on; the count exists to give the parsing
    // a result that is used.
    for (const auto& line : text::split(*content, "\n", true)) parsed += parseJson(line) ? 1 : 0;
    benchmark::DoNotOptimize(parsed);
  }
}

void BM_LedgerAll(benchmark::State& state) {
  ScratchFolder scratch;
  ActionLedger ledger(fillLedger(scratch.root, static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(ledger.all());
}

void BM_RawReadFilterAtomicWrite(benchmark::State& state) {
  ScratchFolder scratch;
  for (auto _ : state) {
    state.PauseTiming();
    // Each round needs a fresh file, because the write below leaves only the kept half behind.
    // Building it happens while the clock is paused.
    const fs::path url = fillLedger(scratch.root, 100000);
    state.ResumeTiming();
    const auto content = readFile(url);
    std::string kept;
    for (const auto& line : text::split(*content, "\n", true)) {
      const auto j = parseJson(line);
      // The cutoff is 30 days before kNow: entries 40 days old fail it and those at kNow pass, so
      // 50,000 of the 100,000 lines are kept.
      if (j && parseIso((*j)["ts"].get<std::string>()) >= kNow - std::chrono::hours(24 * 30))
        kept.append(line).append("\n");
    }
    AtomicFileWriter::write(kept, url);
  }
}

void BM_LedgerPrune100k(benchmark::State& state) {
  ScratchFolder scratch;
  for (auto _ : state) {
    state.PauseTiming();
    // Pruning changes the file, so the ledger is refilled each round; a second prune of the same
    // file would find nothing old left to drop.
    ActionLedger ledger(fillLedger(scratch.root, 100000));
    state.ResumeTiming();
    benchmark::DoNotOptimize(ledger.prune(30, kNow));
  }
}

void BM_RawAllOf10k(benchmark::State& state) {
  ScratchFolder scratch;
  ActionLedger ledger(fillLedger(scratch.root, 10000));
  for (auto _ : state) benchmark::DoNotOptimize(ledger.all());
}

void BM_ReplayOf50In10k(benchmark::State& state) {
  ScratchFolder scratch;
  ActionLedger ledger(fillLedger(scratch.root, 10000));
  for (auto _ : state) {
    // In 10,000 lines S100 covers entries 5000 to 5049, exactly 50. Selecting the session and
    // working out the undone ids are both timed along with the model build.
    const auto entries = ledger.session("S100");
    benchmark::DoNotOptimize(ExecutorReplayModel::build(
        "S100", entries, ActionLedger::undoneIDs(entries), std::nullopt, true));
  }
}

// Answers every command at once; a read-back prints the prior value.
class ScriptedRunner final : public ShellRunner {
 public:
  ShellResult run(const std::vector<std::string>& argv, const std::string&) override {
    // Looks for the flag at any position, since the git command puts `-C` and the repo path before
    // it. The address printed is the one the inverse in `step` restores, so a read-back after an
    // undo matches; the trailing newline is what git itself would print.
    for (const auto& a : argv)
      if (a == "--get") return {0, "old@example.com\n", ""};
    return {0, "", ""};
  }
};

void BM_RawAllAnd20Appends(benchmark::State& state) {
  ScratchFolder scratch;
  for (auto _ : state) {
    state.PauseTiming();
    ActionLedger ledger(fillLedger(scratch.root, 1000));
    // Session U does not occur among the 1,000 filler lines, whose sessions run from S0 to S19, so
    // it holds just these 20 entries.
    for (int i = 0; i < 20; ++i) ledger.append(step("U", i));
    state.ResumeTiming();
    benchmark::DoNotOptimize(ledger.all());
    // Twenty more entries stand in for the records of an undo; numbers 100 to 119 keep their
    // addresses apart from the seeded 0 to 19.
    for (int i = 0; i < 20; ++i) ledger.append(step("U", 100 + i));
  }
}

void BM_UndoAll20Steps(benchmark::State& state) {
  ScratchFolder scratch;
  ExecutorHand hand(std::make_unique<ScriptedRunner>(), std::make_unique<StubTrustDial>());
  for (auto _ : state) {
    state.PauseTiming();
    // A new ledger each round gives `undoAll` 20 steps still to undo; on the ledger of the round
    // before they would already be undone.
    ActionLedger ledger(fillLedger(scratch.root, 1000));
    for (int i = 0; i < 20; ++i) ledger.append(step("U", i));
    state.ResumeTiming();
    const auto result = hand.undoAll("U", ledger);
    // Guards the figure: an undo that stopped early would do less work and look faster than the
    // baseline.
    if (result.undone != 20) {
      state.SkipWithError("not every step was undone");
      break;
    }
  }
}

// Takes argv by value so that the terminating null posix_spawnp requires goes into its own copy.
// The child gets this process's environment, and `fa` may be null when no descriptors need
// redirecting. The caller has to reap the returned pid with waitpid.
pid_t rawSpawn(const char* program, std::vector<char*> argv, posix_spawn_file_actions_t* fa) {
  pid_t pid = 0;
  argv.push_back(nullptr);
  ::posix_spawnp(&pid, program, fa, nullptr, argv.data(), environ);
  return pid;
}

void BM_RawSpawnTrue(benchmark::State& state) {
  for (auto _ : state) {
    const pid_t pid = rawSpawn("true", {const_cast<char*>("true")}, nullptr);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
}

void BM_RunnerTrue(benchmark::State& state) {
  ProcessShellRunner runner;
  for (auto _ : state) benchmark::DoNotOptimize(runner.run({"true"}, "/"));
}

// 8388608 is 8 * 1024 * 1024. The first `head` writes to stderr in the background while the second
// writes to stdout, so a reader that drained one pipe to its end before the other could stall the
// child on a full pipe. `wait` keeps the shell alive until the background writer is done.
const char* kEightMegabytesEach = "head -c 8388608 /dev/zero >&2 & head -c 8388608 /dev/zero; wait";

void BM_RawPollDrain8MB(benchmark::State& state) {
  for (auto _ : state) {
    int out[2], err[2];
    ::pipe2(out, O_CLOEXEC);
    ::pipe2(err, O_CLOEXEC);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The pipe ends carry O_CLOEXEC and vanish at exec, but the copies dup2 makes on 1 and 2 do
    // not inherit that flag, so the child keeps just those two.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    const pid_t pid = rawSpawn(
        "sh",
        {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(kEightMegabytesEach)},
        &fa);
    // The parent's write ends have to be closed before draining: while any write end is open the
    // pipes never report end of stream, and the loop below would wait forever.
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    std::string a, b;
    // One read takes at most 65,536 bytes, so each 8 MB stream needs at least 128 reads.
    char buffer[65536];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      ::poll(fds, 2, -1);
      for (auto& f : fds) {
        // A hang-up counts as readable, because a closed pipe may report POLLHUP without POLLIN
        // and its end is only seen by the read that returns 0.
        if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
        if (n > 0) {
          (&f == &fds[0] ? a : b).append(buffer, n);
        } else {
          ::close(f.fd);
          // poll ignores entries with a negative descriptor, so a finished stream stays in the
          // array without waking the loop again. The loop ends once both have been retired.
          f.fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(a.size() + b.size());
  }
}

void BM_Runner8MBEachStream(benchmark::State& state) {
  ProcessShellRunner runner;
  for (auto _ : state) {
    const auto r = runner.run({"sh", "-c", kEightMegabytesEach}, "/");
    if (r.stdout.empty()) state.SkipWithError("binary output must read as empty text");
    benchmark::DoNotOptimize(r);
  }
}

void BM_GitIdentityStep(benchmark::State& state) {
  ScratchFolder scratch;
  // A file of the scratch folder's, never /dev/null: a global write would replace the
  // device with git's lock file.
  ::setenv("GIT_CONFIG_GLOBAL", (scratch.root / "global.gitconfig").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  // Both variables are set before the first git process starts, so the `init` below and the later
  // steps all leave the user's global and the system configuration out.
  const std::string repo = (scratch.root / "repo").string();
  ProcessShellRunner().run({"git", "init", "-q", repo}, scratch.root.string());
  ExecutorHand hand(std::make_unique<ProcessShellRunner>(), std::make_unique<StubTrustDial>());
  ActionLedger ledger(scratch.root / "action-ledger.jsonl");
  const std::vector<std::string> get = {"git",     "-C",    repo,        "config",
                                        "--local", "--get", "user.email"};
  int i = 0;
  for (auto _ : state) {
    // The address changes each round, dev1 and then dev2, so the step always writes a value the
    // repo does not hold yet.
    const std::string address = "dev" + std::to_string(++i) + "@example.com";
    const RunbookPlan plan{"git-identity",
                           "Set this repo's git identity",
                           "",
                           repo,
                           {{{"git", "-C", repo, "config", "--local", "user.email", address},
                             repo,
                             "set git user.email to " + address,
                             get,
                             address,
                             get,
                             PlannedShellStep::InverseSpec::restoreGitConfig("user.email")}}};
    ActionGate gate;
    const auto run =
        hand.execute(plan, std::nullopt, gate, ledger, nullptr, KillSwitch{}, true, std::nullopt);
    // The plan has a single step, so a done count of 1 means the whole plan ran.
    if (run.done != 1) state.SkipWithError("the step did not run");
  }
}

// Ids repeat every 64 events: i = 0, 64 and 128 all give work-0. A log of any size from 64 up
// therefore holds 64 distinct ids, each with many events in the larger ones.
HandActivity sample(int i, HandActivity::State s = HandActivity::State::began) {
  return {"work-" + std::to_string(i % 64),
          "executing the runbook\u2026",
          s,
          std::nullopt,
          std::nullopt,
          HandActivityStep{1, 3},
          kNow};
}

void BM_RawLockedPushAndTwoCalls(benchmark::State& state) {
  std::mutex mutex;
  std::vector<HandActivity> log;
  int seen = 0;
  // std::function keeps the calls indirect, where a plain lambda could be inlined away.
  std::function<void(const HandActivity&)> a = [&](const HandActivity&) { ++seen; };
  std::function<void(const HandActivity&)> b = [&](const HandActivity&) { ++seen; };
  const auto event = sample(1);
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      log.push_back(event);
    }
    // The lock's scope has ended here, so the handlers run without holding the mutex.
    a(event);
    b(event);
  }
  benchmark::DoNotOptimize(seen);
}

void BM_EmitToTwoSubscribers(benchmark::State& state) {
  HandActivityCenter center;
  int seen = 0;
  center.subscribe([&](const HandActivity&) { ++seen; });
  center.subscribe([&](const HandActivity&) { ++seen; });
  const auto event = sample(1);
  for (auto _ : state) center.emit(event);
  benchmark::DoNotOptimize(seen);
}

std::vector<HandActivity> filledLog(int n) {
  std::vector<HandActivity> log;
  log.reserve(n);
  // Every third event, starting at 0, is a success and the others are begun: of 1,000 events 334
  // succeeded and 666 began.
  for (int i = 0; i < n; ++i)
    log.push_back(sample(i, i % 3 ? HandActivity::State::began : HandActivity::State::succeeded));
  return log;
}

void BM_RawReverseScan(benchmark::State& state) {
  const auto log = filledLog(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const HandActivity* found = nullptr;
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      // The newest work-0 sits near the end at every size: at index 960 of 1,000, 9,984 of 10,000
      // and 99,968 of 100,000. The scan stops after 40, 16 and 32 entries, so its time does not
      // grow with the log.
      if (it->id == "work-0") {
        found = &*it;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}

// A whole reverse walk noting each id's newest state: what `active` must do at least.
void BM_RawFullReverseScan(benchmark::State& state) {
  const auto log = filledLog(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The sum forces a look at the state of every entry, with no early exit, so this baseline
    // grows in line with the log's size.
    std::size_t began = 0;
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      began += it->state == HandActivity::State::began && !it->id.empty();
    benchmark::DoNotOptimize(began);
  }
}

void BM_CenterLatest(benchmark::State& state) {
  // Heap bytes in use before the center exists. The source log is a temporary that lives only as
  // long as the filling loop, so it is already freed at the second reading and is not charged to
  // the center.
  const auto before = ::mallinfo2().uordblks;
  HandActivityCenter center;
  for (const auto& e : filledLog(static_cast<int>(state.range(0)))) center.emit(e);
  state.counters["bytes_held"] = static_cast<double>(::mallinfo2().uordblks - before);
  for (auto _ : state) benchmark::DoNotOptimize(center.latest("work-0"));
}

void BM_CenterActive(benchmark::State& state) {
  HandActivityCenter center;
  for (const auto& e : filledLog(static_cast<int>(state.range(0)))) center.emit(e);
  for (auto _ : state) benchmark::DoNotOptimize(center.active());
}

}  // namespace

BENCHMARK(BM_RawLockedAppendLine);
BENCHMARK(BM_LedgerAppend);
BENCHMARK(BM_RawReadSplitParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The count is fixed at 3 because each iteration rebuilds a 100,000-line file off the clock; left
// to itself the library would add iterations by timed work alone and the setup could take far
// longer than the measurement.
BENCHMARK(BM_RawReadFilterAtomicWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LedgerPrune100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawAllOf10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayOf50In10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAllAnd20Appends)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoAll20Steps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSpawnTrue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunnerTrue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPollDrain8MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Runner8MBEachStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GitIdentityStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLockedPushAndTwoCalls);
BENCHMARK(BM_EmitToTwoSubscribers);
BENCHMARK(BM_RawReverseScan)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_CenterLatest)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_RawFullReverseScan)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_CenterActive)->Arg(1000)->Arg(10000)->Arg(100000);
