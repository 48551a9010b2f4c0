// Forgetting: a whole space over a sealed 90-day journal, with and without backup
// snapshots, beside the journal rewrite alone (the raw floor: every workspace scrubbed
// must at least decode and re-seal its days); forgetting a day over 100 spaces of 100
// commitments beside a raw read-filter-write of the same files. Also the wall time of each
// self-check, for the CI budget.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScratchFolder.hpp"
#include "WorkspaceCopy.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/perception/JournalRewriter.hpp"
#include "kit/privacy/ForgetEngine.hpp"
#include "kit/privacy/MemorySelftest.hpp"
#include "kit/privacy/SuppressBypassProbe.hpp"
#include "kit/privacy/SuppressSelftest.hpp"
#include "kit/shell/LedgerSelftest.hpp"

namespace fs = std::filesystem;

namespace {

using namespace lumo;

// With kPerDay this gives 90 × 500 = 45,000 runs in each journal. Odd indexes go to "tarnby", so a
// forget drops 250 runs a day, 22,500 in all, and leaves as many to be sealed again.
constexpr int kDays = 90;
constexpr int kPerDay = 500;

// Days count from zero, so index 0 is 2026-01-01 and index 89 is 2026-03-31. The same keys name
// both journal days and snapshot folders.
std::string dayKey(int i) { return addDays("2026-01-01", i); }

// One sealed journal of kDays × kPerDay runs, every other one in the forgotten space.
void writeJournal(const fs::path& dir) {
  // The journal supplies both the codec and the file path for a day. A SealedCodec must therefore
  // already be in force when this runs, or the fixture would not be written with the encrypted
  // codec.
  const DayJournal journal(dir);
  for (int d = 0; d < kDays; ++d) {
    const std::string day = dayKey(d);
    std::string bytes;
    for (int i = 0; i < kPerDay; ++i) {
      Observation o;
      o.at = day + "T09:00:00Z";
      o.until = day + "T09:05:00Z";
      o.space = i % 2 ? "tarnby" : "halvard";
      o.app = "org.mozilla.firefox";
      o.appName = "Firefox";
      o.title = "Quarterly planning notes " + std::to_string(i);
      o.text = "Reviewed the launch checklist and the open items with the team.";
      // Each run is encoded on its own and ends with a newline, so a day's file is a sequence of
      // separately encoded lines.
      bytes += journal.codec()->encode(o.toJournalJson()) + "\n";
    }
    // The day is gathered in memory and written once, which costs one file write instead of 500
    // appends while the fixture is built.
    writeFileAtomically(journal.url(day), bytes);
  }
}

// Swaps the process-wide default codec for an encrypted one for as long as the object lives.
// Benchmarks declare it before the scratch folder and the template, so it covers the writing and
// the timed work and is destroyed last.
struct SealedCodec {
  // This initializer runs before the constructor body, so it holds the codec that was in force
  // before the swap, which the destructor puts back.
  std::shared_ptr<const JournalCodec> previous = DayJournal::defaultCodec();
  SealedCodec() {
    DayJournal::setDefaultCodec(std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7)));
  }
  ~SealedCodec() { DayJournal::setDefaultCodec(previous); }
};

// A template workspace: the live journal and `snapshots` backup copies of it.
fs::path makeTemplate(const fs::path& root, int snapshots) {
  const fs::path live = root / "template";
  const Workspace ws(live);
  // Creates the space to be forgotten, and must come before the snapshot loop, which copies the
  // spaces folder. "halvard" appears only as a label on journal runs.
  ws.ensureSpace("tarnby", "Tarnby", "client", CloudPolicy::redacted);
  writeJournal(ws.agentDir() / "journal");
  for (int s = 0; s < snapshots; ++s) {
    const fs::path snapshot = live / "backups" / dayKey(s);
    // A recursive fs::copy creates the target folder but not its missing parents, so the snapshot
    // and its agent folder must exist first.
    fs::create_directories(snapshot / "agent");
    // Every snapshot gets the full 90 days. With 30 snapshots there are 31 journals, hence 31 × 90
    // = 2,790 day files to go through.
    fs::copy(ws.agentDir() / "journal", snapshot / "agent" / "journal",
             fs::copy_options::recursive);
    fs::copy(ws.spacesDir(), snapshot / "spaces", fs::copy_options::recursive);
  }
  return live;
}

void BM_ForgetSpace(benchmark::State& state) {
  const SealedCodec sealed;
  ScratchFolder scratch;
  const int snapshots = static_cast<int>(state.range(0));
  const fs::path source = makeTemplate(scratch.root, snapshots);
  for (auto _ : state) {
    state.PauseTiming();
    // Forgetting changes the workspace, so each iteration starts from a new copy; a second pass
    // over the same one would find nothing left to drop. The copy and the store's opening stay
    // outside the timing.
    const Workspace ws(freshCopy(source, scratch.root / "run"));
    FileMemoryStore store(ws);
    NoDraftPurge drafts;
    NoEgressSidecarPurge egress;
    state.ResumeTiming();
    benchmark::DoNotOptimize(ForgetEngine::forget(
        ForgetSpace{"tarnby"}, ws, store, std::chrono::system_clock::now(), drafts, egress));
  }
  state.counters["workspaces"] = 1 + snapshots;
}
// The fixed iteration count keeps the library from calling the function repeatedly to calibrate,
// which would rebuild the template each time.
BENCHMARK(BM_ForgetSpace)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: the same days of every workspace rewritten with the same drop, nothing else.
void BM_RawJournalRewrite(benchmark::State& state) {
  const SealedCodec sealed;
  ScratchFolder scratch;
  const int snapshots = static_cast<int>(state.range(0));
  const fs::path source = makeTemplate(scratch.root, snapshots);
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path run = freshCopy(source, scratch.root / "run");
    // The paths are listed while the timer is paused, and must follow the layout makeTemplate
    // writes: the live journal plus one per snapshot.
    std::vector<fs::path> journals = {run / "agent" / "journal"};
    for (int s = 0; s < snapshots; ++s) {
      journals.push_back(run / "backups" / dayKey(s) / "agent" / "journal");
    }
    state.ResumeTiming();
    for (const auto& dir : journals) {
      benchmark::DoNotOptimize(JournalRewriter::rewrite(
          DayJournal(dir), std::nullopt, [](const Observation& o) -> std::optional<Observation> {
            // Returning nullopt drops the run; returning the observation keeps it unchanged.
            if (o.space == "tarnby") return std::nullopt;
            return o;
          }));
    }
  }
  state.counters["workspaces"] = 1 + snapshots;
}
BENCHMARK(BM_RawJournalRewrite)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2);

constexpr int kSpaces = 100;
constexpr int kCommitments = 100;

fs::path makeStores(const fs::path& root) {
  const Workspace ws(root / "stores");
  FileMemoryStore store(ws);
  for (int s = 0; s < kSpaces; ++s) {
    const std::string id = "space-" + std::to_string(s);
    ws.ensureSpace(id, id, "client", CloudPolicy::redacted);
    std::vector<StoredCommitment> items;
    for (int c = 0; c < kCommitments; ++c) {
      StoredCommitment item;
      item.description = "send the follow-up " + std::to_string(c) + " for " + id;
      item.direction = "i_owe";
      // The day cycles from 1 to 5, so each space has 20 commitments a day. 2026-07-03 takes c =
      // 2, 7, … 97, which makes 2,000 of the 10,000. The source and the timestamp must name the
      // same day, and the "0" prefix holds only for single-digit days.
      item.sourceFile = "journal:2026-07-0" + std::to_string(1 + c % 5);
      item.observedAt = "2026-07-0" + std::to_string(1 + c % 5) + "T09:00:00Z";
      items.push_back(item);
    }
    store.addCommitments(id, items);
  }
  return ws.root();
}

void BM_ForgetToday(benchmark::State& state) {
  ScratchFolder scratch;
  const fs::path source = makeStores(scratch.root);
  for (auto _ : state) {
    state.PauseTiming();
    const Workspace ws(freshCopy(source, scratch.root / "run"));
    FileMemoryStore store(ws);
    NoDraftPurge drafts;
    NoEgressSidecarPurge egress;
    state.ResumeTiming();
    // The clock is pinned to noon of the forgotten day, so the fixture's dates and "today" agree
    // whenever the benchmark is run.
    benchmark::DoNotOptimize(ForgetEngine::forget(
        ForgetToday{"2026-07-03"}, ws, store, *parseIso("2026-07-03T12:00:00Z"), drafts, egress));
  }
}
BENCHMARK(BM_ForgetToday)->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor: every space's file read, filtered on the same test and written back.
void BM_RawReadFilterWrite(benchmark::State& state) {
  ScratchFolder scratch;
  const fs::path source = makeStores(scratch.root);
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path run = freshCopy(source, scratch.root / "run");
    state.ResumeTiming();
    for (int s = 0; s < kSpaces; ++s) {
      const fs::path file = run / "spaces" / ("space-" + std::to_string(s)) / "commitments.json";
      auto json = parseJson(*readFile(file));
      Json kept = Json::array();
      for (auto& item : *json) {
        const auto observed = item.value("observedAt", std::string());
        // An item stays only if neither field names the day. rfind with position 0 is a prefix
        // test, so "2026-07-03T09:00:00Z" matches whatever its time; 80 of each space's 100 items
        // are kept.
        if (observed.rfind("2026-07-03", 0) != 0 &&
            item.value("sourceFile", "") != "journal:2026-07-03") {
          kept.push_back(std::move(item));
        }
      }
      writeFileAtomically(file, toPrettyJson(kept));
    }
  }
}
BENCHMARK(BM_RawReadFilterWrite)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LedgerSelftest(benchmark::State& state) {
  // The callback discards each check's name and result, so this benchmark gives a duration and
  // says nothing about whether the checks passed.
  for (auto _ : state) runLedgerSelftest([](std::string, bool) {});
}
BENCHMARK(BM_LedgerSelftest)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SuppressBypassProbe(benchmark::State& state) {
  for (auto _ : state) runSuppressBypassProbe([](std::string, bool) {});
}
BENCHMARK(BM_SuppressBypassProbe)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemorySelftestFileStore(benchmark::State& state) {
  for (auto _ : state) {
    // The factory lets the same checks run against either backend: the self-test supplies the
    // workspace and gets back a store opened on it. The SQLite variant differs only in the label
    // and the store type.
    runMemoryCorrectnessSelftest(
        [](std::string, bool) {}, "file",
        [](const Workspace& ws) { return std::make_shared<FileMemoryStore>(ws); });
  }
}
BENCHMARK(BM_MemorySelftestFileStore)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemorySelftestSQLiteStore(benchmark::State& state) {
  for (auto _ : state) {
    runMemoryCorrectnessSelftest(
        [](std::string, bool) {}, "sqlite",
        [](const Workspace& ws) { return std::make_shared<SQLiteMemoryStore>(ws); });
  }
}
BENCHMARK(BM_MemorySelftestSQLiteStore)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SuppressSelftest(benchmark::State& state) {
  for (auto _ : state) runSuppressSelftest([](std::string, bool) {});
}
BENCHMARK(BM_SuppressSelftest)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
