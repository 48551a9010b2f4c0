// Forgetting one fact now scrubs every daily snapshot, and snapshots are kept for good: a
// fact forget over a workspace with a month and with a year of snapshots, beside the raw
// floor of reading every file of the live workspace and those snapshots once.
//
// Each day of the fixture adds what a day of use adds (a kept commitment, its MEMORY.md
// line, runs in both sealed journals) and takes that day's snapshot; journal days older
// than the consolidation pass keeps are expired first, as it does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ScratchFolder.hpp"
#include "WorkspaceCopy.hpp"
#include "bench/BenchPairs.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/privacy/ForgetEngine.hpp"

namespace fs = std::filesystem;

namespace {

using namespace lumo;

constexpr int kRunsPerDay = 20;
constexpr int kPromisesPerDay = 4;
constexpr int kJournalDaysKept = 14;
constexpr const char* kForgotten = "Send the signed lease to Zoé";

std::string dayKey(int i) { return addDays("2025-01-01", i); }

struct SealedCodec {
  std::shared_ptr<const JournalCodec> previous = DayJournal::defaultCodec();
  SealedCodec() {
    DayJournal::setDefaultCodec(std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7)));
  }
  ~SealedCodec() { DayJournal::setDefaultCodec(previous); }
};

StoredCommitment kept(const std::string& description, const std::string& day) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.sourceFile = "journal:" + day;
  c.observedAt = day + "T09:00:00Z";
  return c;
}

Observation observation(const std::string& day, int i, std::optional<std::string> text) {
  Observation o;
  o.at = day + "T09:00:00Z";
  o.until = day + "T09:05:00Z";
  o.space = "acme";
  o.app = "org.mozilla.firefox";
  o.appName = "Firefox";
  o.title = "Lease and renewal notes " + std::to_string(i);
  o.text = std::move(text);
  return o;
}

// The workspace's store, as its store choice says.
std::unique_ptr<MemoryStore> storeOf(const Workspace& ws) {
  if (StoreConfig::load(ws).backend == StoreBackend::sqlite)
    return std::make_unique<SQLiteMemoryStore>(ws.agentDir() / "brain.db");
  return std::make_unique<FileMemoryStore>(ws);
}

// `days` days of use, each ending with its snapshot; the forgotten fact is learnt on the
// first, so every snapshot holds it. `sqlite`: the SQLite store, else the JSON files.
fs::path makeTemplate(const fs::path& root, int days, bool sqlite) {
  const Workspace ws(root / "template");
  ws.scaffold("bench");
  ws.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  if (sqlite) StoreConfig::save({StoreBackend::sqlite}, ws);
  const auto owned = storeOf(ws);
  MemoryStore& store = *owned;
  const DayJournal journal(ws.agentDir() / "journal"), promises(ws.promiseJournalDir());
  for (int d = 0; d < days; ++d) {
    const std::string day = dayKey(d);
    const std::string wording =
        d == 0 ? std::string(kForgotten) : "Follow up on item " + std::to_string(d);
    store.addCommitments("acme", {kept(wording, day)});
    ws.appendSpaceMemory("acme", {"- you owe: " + wording + " ⟨confirmed⟩"});
    for (int i = 0; i < kRunsPerDay; ++i) {
      journal.append(observation(day, i, "Reviewed the lease clauses with the team."), day);
    }
    for (int i = 0; i < kPromisesPerDay; ++i) {
      promises.append(observation(day, i, i == 0 ? wording : "Check the renewal date"), day);
    }
    if (d >= kJournalDaysKept) journal.forget(dayKey(d - kJournalDaysKept));
    if (d >= 2 * kJournalDaysKept) promises.forget(dayKey(d - 2 * kJournalDaysKept));
    BrainBackup::run(ws, day);
  }
  return ws.root();
}

void BM_ForgetFactOverSnapshots(benchmark::State& state) {
  const SealedCodec sealed;
  ScratchFolder scratch;
  const fs::path source =
      makeTemplate(scratch.root, static_cast<int>(state.range(0)), state.range(1) != 0);
  std::int64_t purged = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Workspace ws(freshCopy(source, scratch.root / "run"));
    const auto owned = storeOf(ws);
    MemoryStore& store = *owned;
    NoDraftPurge drafts;
    NoEgressSidecarPurge egress;
    state.ResumeTiming();
    const auto report = ForgetEngine::forget(ForgetFact{"acme", kForgotten}, ws, store,
                                             std::chrono::system_clock::now(), drafts, egress);
    purged = report.backupsPurged;
  }
  state.counters["snapshots"] = static_cast<double>(state.range(0));
  state.counters["scrubbed"] = static_cast<double>(purged);
  // The facts window waits for this on its own thread: each rewritten file is still synced
  // before its rename, and in the SQLite store each snapshot's database syncs and compacts.
  state.SetLabel(state.range(1) != 0 ? "issue 86: the SQLite snapshots' cost, left"
                                     : "issue 86: a sync per rewritten file, left");
}

// The floor: every file of the live workspace and of its snapshots read once.
void BM_ReadSnapshotsOnce(benchmark::State& state) {
  const SealedCodec sealed;
  ScratchFolder scratch;
  const fs::path source =
      makeTemplate(scratch.root, static_cast<int>(state.range(0)), state.range(1) != 0);
  std::int64_t files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path run = freshCopy(source, scratch.root / "run");
    state.ResumeTiming();
    std::size_t bytes = 0;
    files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(run)) {
      if (!entry.is_regular_file()) continue;
      bytes += readFile(entry.path()).value_or("").size();
      ++files;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["files"] = static_cast<double>(files);
}

// Arguments: snapshots, store (0: JSON files, 1: SQLite).
BENCHMARK(BM_ForgetFactOverSnapshots)
    ->Args({30, 0})
    ->Args({365, 0})
    ->Args({30, 1})
    ->Args({365, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ReadSnapshotsOnce)
    ->Args({30, 0})
    ->Args({365, 0})
    ->Args({30, 1})
    ->Args({365, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
LUMO_BENCH_PAIR("forget a fact, 30 snapshots, files",
                "BM_ForgetFactOverSnapshots/30/0/iterations:3",
                "BM_ReadSnapshotsOnce/30/0/iterations:3");
LUMO_BENCH_PAIR("forget a fact, 365 snapshots, files",
                "BM_ForgetFactOverSnapshots/365/0/iterations:3",
                "BM_ReadSnapshotsOnce/365/0/iterations:3");
LUMO_BENCH_PAIR("forget a fact, 30 snapshots, SQLite",
                "BM_ForgetFactOverSnapshots/30/1/iterations:3",
                "BM_ReadSnapshotsOnce/30/1/iterations:3");
LUMO_BENCH_PAIR("forget a fact, 365 snapshots, SQLite",
                "BM_ForgetFactOverSnapshots/365/1/iterations:3",
                "BM_ReadSnapshotsOnce/365/1/iterations:3");

}  // namespace
