// The memory's hot paths beside raw baselines measured in the same run:
//   add one commitment to a scope of N  vs  one atomic write (temp, fsync, rename) of the
//                                           same bytes (the add should stay near 1.5x)
//   search a scope of 10,000            vs  reading and parsing the same file
//   daily backup of a full workspace    vs  a plain recursive copy of the same folders
//     (beside yesterday's snapshot, whose unchanged files it shares; and the first one)
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/SampleCommitments.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/FileMemoryStore.hpp"

namespace fs = std::filesystem;
using namespace lumo;

namespace {

std::string description(int i) {
  return "send the renewal quote for account " + std::to_string(i) + " to the finance team";
}
StoredCommitment sample(int i) { return sampleCommitment(description(i), i); }
std::vector<StoredCommitment> samples(int n) { return sampleCommitments(n, description); }

void plainWrite(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void BM_RawAtomicWrite(benchmark::State& state) {
  ScratchFolder scratch;
  auto list = samples(static_cast<int>(state.range(0)));
  list.push_back(sample(-1));
  const std::string bytes = encodeCommitmentList(list);
  for (auto _ : state) writeFileAtomically(scratch.root / "commitments.json", bytes);
}

void BM_FileStoreAddOne(benchmark::State& state) {
  ScratchFolder scratch;
  FileMemoryStore store{Workspace(scratch.root)};
  const auto base = samples(static_cast<int>(state.range(0)));
  const std::vector<StoredCommitment> one = {sample(-1)};
  for (auto _ : state) {
    state.PauseTiming();
    store.replaceCommitments("acme", base);  // the scope as the store last wrote it
    state.ResumeTiming();
    store.addCommitments("acme", one);
  }
}

void BM_RawReadAndParse(benchmark::State& state) {
  ScratchFolder scratch;
  const auto file = scratch.root / "commitments.json";
  plainWrite(file, encodeCommitmentList(samples(static_cast<int>(state.range(0)))));
  for (auto _ : state) benchmark::DoNotOptimize(parseJson(*readFile(file)));
}

void BM_FileStoreSearch(benchmark::State& state) {
  ScratchFolder scratch;
  FileMemoryStore store{Workspace(scratch.root)};
  store.replaceCommitments("acme", samples(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(store.searchCommitments("acme", "Account 4242 "));
}

// 10,000 commitments over 20 spaces and 30 days of journal.
void fillWorkspace(const Workspace& workspace) {
  workspace.scaffold("Bench");
  FileMemoryStore store(workspace);
  for (int s = 0; s < 20; ++s) {
    const std::string id = "space-" + std::to_string(s);
    workspace.ensureSpace(id, id, "client", CloudPolicy::redacted);
    store.replaceCommitments(id, samples(500));
  }
  const std::string line(300, 'j');
  std::string day;
  for (int i = 0; i < 200; ++i) day += line + "\n";
  for (int d = 1; d <= 30; ++d) {
    char name[32];
    std::snprintf(name, sizeof(name), "2026-06-%02d.jsonl", d);
    plainWrite(workspace.agentDir() / "journal" / name, day);
  }
}

void BM_RawRecursiveCopy(benchmark::State& state) {
  ScratchFolder scratch;
  Workspace workspace(scratch.root / "lumo");
  fillWorkspace(workspace);
  for (auto _ : state) {
    const auto target = scratch.root / "copy";
    fs::create_directories(target);
    fs::copy(workspace.agentDir(), target / "agent", fs::copy_options::recursive);
    fs::copy(workspace.spacesDir(), target / "spaces", fs::copy_options::recursive);
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
}

// The daily case: yesterday's snapshot is there, and today's shares its unchanged files.
void BM_BrainBackup(benchmark::State& state) {
  ScratchFolder scratch;
  Workspace workspace(scratch.root / "lumo");
  fillWorkspace(workspace);
  if (!BrainBackup::run(workspace, "2026-06-30")) state.SkipWithError("first backup failed");
  for (auto _ : state) {
    auto snapshot = BrainBackup::run(workspace, "2026-07-01");
    state.PauseTiming();
    if (!snapshot) {
      state.SkipWithError("backup failed");
      break;
    }
    fs::remove_all(workspace.root() / BrainBackup::folderName / "2026-07-01");
    state.ResumeTiming();
  }
}

// The first snapshot of a workspace: nothing to share, every file copied.
void BM_BrainBackupFirst(benchmark::State& state) {
  ScratchFolder scratch;
  Workspace workspace(scratch.root / "lumo");
  fillWorkspace(workspace);
  for (auto _ : state) {
    auto snapshot = BrainBackup::run(workspace, "2026-07-01");
    state.PauseTiming();
    if (!snapshot) {
      state.SkipWithError("backup failed");
      break;
    }
    fs::remove_all(workspace.root() / BrainBackup::folderName);
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_RawAtomicWrite)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStoreAddOne)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadAndParse)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStoreSearch)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRecursiveCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrainBackup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrainBackupFirst)->Unit(benchmark::kMillisecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("file store: add one to a scope of 100", "BM_FileStoreAddOne/100",
                "BM_RawAtomicWrite/100");
LUMO_BENCH_PAIR("file store: add one to a scope of 10,000", "BM_FileStoreAddOne/10000",
                "BM_RawAtomicWrite/10000");
LUMO_BENCH_PAIR("file store: search a scope of 10,000", "BM_FileStoreSearch/10000",
                "BM_RawReadAndParse/10000");
LUMO_BENCH_PAIR("backup: daily backup of a workspace", "BM_BrainBackup", "BM_RawRecursiveCopy");
LUMO_BENCH_PAIR("backup: first backup of a workspace", "BM_BrainBackupFirst",
                "BM_RawRecursiveCopy");
