// The inspector's refreshes, each beside the raw reads of the same files in the same run:
// a whole refresh (50 spaces × 100 commitments and memory lines, a 2k-run sealed day,
// 10k egress entries), the egress reload with its chain check, one search keystroke over
// every space, forgetting one run of a 5k-line sealed day (shown on the page, or not read
// before), and deleting a fact named in a year of promise journal.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include "bench/BenchPairs.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/perception/JournalRewriter.hpp"
#include "kit/ui-models/InspectorViewModel.hpp"

namespace {

using namespace lumo;
namespace fs = std::filesystem;

constexpr const char* kDay = "2026-07-06";

std::shared_ptr<const JournalCodec> sealedCodec() {
  static const auto codec = std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 0x5a));
  return codec;
}

Observation runAt(int i) {
  Observation o;
  const int minute = i % 1440;
  char at[32];
  std::snprintf(at, sizeof at, "%sT%02d:%02d:%02dZ", kDay, minute / 60, minute % 60, i % 60);
  o.at = at;
  o.until = at;
  o.space = "space-" + std::to_string(i % 50);
  o.app = "org.mozilla.firefox";
  o.appName = "Firefox";
  o.title = "Window " + std::to_string(i);
  o.text = "captured text of run " + std::to_string(i);
  return o;
}

// A workspace with `spaces` spaces of `perSpace` commitments and as many memory lines,
// `runs` runs in the sealed day and `egress` ledger entries.
struct Fixture {
  ScratchFolder folder;
  Workspace workspace{folder.root};
  std::shared_ptr<FileMemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
  std::shared_ptr<EgressLedger> ledger;

  Fixture(int spaces, int perSpace, int runs, int egress) {
    workspace.scaffold("Bench");
    for (int s = 0; s < spaces; ++s) {
      const auto id = "space-" + std::to_string(s);
      workspace.ensureSpace(id, "Space " + std::to_string(s), "client", CloudPolicy::redacted);
      std::vector<StoredCommitment> records;
      std::vector<std::string> lines;
      for (int i = 0; i < perSpace; ++i) {
        StoredCommitment c;
        c.description = "send item " + std::to_string(i) + " of " + id;
        c.direction = "i_owe";
        c.sourceFile = "notes.md";
        records.push_back(c);
        lines.push_back(i % 2 ? "- you owe: " + c.description + " ⟨confirmed⟩"
                              : "- ambient note " + std::to_string(i));
      }
      store->replaceCommitments(id, records);
      workspace.appendSpaceMemory(id, lines);
    }
    const DayJournal journal(workspace, sealedCodec());
    for (int i = 0; i < runs; ++i) journal.append(runAt(i), kDay);
    ledger = std::make_shared<EgressLedger>(workspace, crypto::Bytes(32, 0x11));
    for (int i = 0; i < egress; ++i) {
      EgressAttempt a;
      a.space = "space-" + std::to_string(i % std::max(spaces, 1));
      a.policy = "redacted";
      a.model = "anthropic";
      a.allowed = i % 7 != 0;
      a.payload = a.allowed ? "payload " + std::to_string(i) : "";
      ledger->record(a, *parseIso("2026-07-06T09:00:00Z") + std::chrono::seconds(i));
    }
  }

  InspectorViewModel model() {
    return InspectorViewModel(workspace, store, nullptr, DayJournal(workspace, sealedCodec()),
                              ledger, kDay);
  }

  // One read and parse of every file a refresh reads.
  std::size_t rawReadAll(bool withDay, bool withLedger) const {
    std::size_t n = 0;
    for (const auto& listing : fs::directory_iterator(workspace.spacesDir())) {
      const auto dir = listing.path();
      n += readFile(dir / "SPACE.md").value_or("").size();
      n += readFile(dir / "MEMORY.md").value_or("").size();
      if (auto json = parseJson(readFile(dir / "commitments.json").value_or("[]")))
        n += json->size();
    }
    if (withDay) {
      for (const auto& line :
           text::split(readFile(DayJournal(workspace).url(kDay)).value_or(""), "\n"))
        if (!line.empty()) n += sealedCodec()->decode(line).size();
    }
    if (withLedger) n += rawLedgerPass();
    return n;
  }

  // Read, parse and hash every ledger line.
  std::size_t rawLedgerPass() const {
    std::size_t n = 0;
    for (const auto& line : text::split(readFile(ledger->chainURL()).value_or(""), "\n")) {
      if (line.empty()) continue;
      if (auto json = parseJson(line)) n += json->size();
      n += crypto::sha256Hex(line).size();
    }
    return n;
  }
};

Fixture& big() {
  static Fixture fixture(50, 100, 2000, 10000);
  return fixture;
}

void BM_InspectorRefreshAll(benchmark::State& state) {
  auto model = big().model();
  for (auto _ : state) {
    model.refreshAll();
    benchmark::DoNotOptimize(model.facts().size());
  }
}
void BM_RawReadRefreshFiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(big().rawReadAll(true, true));
}

void BM_InspectorEgressReloadVerify(benchmark::State& state) {
  auto model = big().model();
  for (auto _ : state) {
    // What the page's reload does: the rows and the verdict they were read with.
    model.refreshEgress();
    benchmark::DoNotOptimize(model.egressVerdict());
  }
}
void BM_RawLedgerReadParseHash(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(big().rawLedgerPass());
}

void BM_InspectorSearchKeystroke(benchmark::State& state) {
  auto model = big().model();
  bool flip = false;
  for (auto _ : state) {
    model.setSearchText(flip ? "item 4" : "item 42");
    flip = !flip;
    benchmark::DoNotOptimize(model.facts().size());
  }
}
void BM_RawReadSpaceFiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(big().rawReadAll(false, false));
}

// Forgets the last run of a 5k-line sealed day, the file put back and `reset` run on the
// page (both untimed) before each round.
template <class Reset>
void forgetRunRounds(benchmark::State& state, Reset reset) {
  Fixture fixture(1, 1, 5000, 0);
  const auto file = DayJournal(fixture.workspace).url(kDay);
  const auto original = *readFile(file);
  auto model = fixture.model();
  const auto target = AuditRow(runAt(4999));
  for (auto _ : state) {
    state.PauseTiming();
    writeFileAtomically(file, original);
    reset(model);
    state.ResumeTiming();
    benchmark::DoNotOptimize(model.forgetRun(target));
  }
}
// The raw baseline of the same day: read, every line decoded and passed to `use`, written
// back atomically.
template <class Use>
void rawDayRewrites(benchmark::State& state, Use use) {
  Fixture fixture(1, 1, 5000, 0);
  const auto file = DayJournal(fixture.workspace).url(kDay);
  for (auto _ : state) {
    const auto stored = *readFile(file);
    std::size_t n = 0;
    for (const auto& line : text::split(stored, "\n"))
      if (!line.empty()) n += use(sealedCodec()->decode(line));
    writeFileAtomically(file, stored);
    benchmark::DoNotOptimize(n);
  }
}

// The operator forgets a run of the day the page shows: the page read that day last.
void BM_InspectorForgetRun(benchmark::State& state) {
  forgetRunRounds(state, [](InspectorViewModel& model) { model.refreshAudit(); });
}
void BM_RawDecryptAndAtomicWrite(benchmark::State& state) {
  rawDayRewrites(state, [](const auto& json) { return json.size(); });
}

// The same with no read of the day kept: every line is decoded and parsed to find the run
// and show what is left, so the baseline parses each line too.
void BM_InspectorForgetRunUnread(benchmark::State& state) {
  forgetRunRounds(state, [](InspectorViewModel&) { DayJournal::clearDayCache(); });
}
void BM_RawDecryptParseAndAtomicWrite(benchmark::State& state) {
  rawDayRewrites(state, [](const auto& json) {
    return Observation::fromJournalJson(json).value_or(Observation{}).n;
  });
}

// A promise journal of 365 days × 100 sealed lines, one of them the fact to delete.
struct PromiseFixture {
  ScratchFolder folder;
  Workspace workspace{folder.root};
  std::shared_ptr<FileMemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
  DayJournal promises{workspace.promiseJournalDir(), sealedCodec()};
  std::string dayWithFact;
  std::string dayBytes;

  PromiseFixture() {
    workspace.scaffold("Bench");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    for (int d = 0; d < 365; ++d) {
      const auto day =
          formatIso(*parseIso("2025-07-07T00:00:00Z") + std::chrono::hours(24 * d)).substr(0, 10);
      for (int i = 0; i < 100; ++i) {
        Observation o = runAt(i);
        o.space = "acme";
        o.text = d == 200 && i == 50 ? "call Ana" : "promise " + std::to_string(i);
        promises.append(o, day);
      }
      if (d == 200) dayWithFact = day;
    }
    dayBytes = *readFile(promises.url(dayWithFact));
  }
  void restore() const { writeFileAtomically(promises.url(dayWithFact), dayBytes); }
};

PromiseFixture& promiseFixture() {
  static PromiseFixture fixture;
  return fixture;
}

void BM_InspectorDeleteFact(benchmark::State& state) {
  auto& f = promiseFixture();
  const auto previous = DayJournal::defaultCodec();
  DayJournal::setDefaultCodec(sealedCodec());  // the erase reads with the process's codec
  LiveInspectorOps ops(f.workspace, f.store);
  for (auto _ : state) {
    state.PauseTiming();
    f.restore();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ops.deleteFact("acme", "call Ana"));
  }
  DayJournal::setDefaultCodec(previous);
}
void BM_RawJournalRewrite(benchmark::State& state) {
  auto& f = promiseFixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.restore();
    state.ResumeTiming();
    benchmark::DoNotOptimize(JournalRewriter::rewrite(
        f.promises, std::nullopt, [](const Observation& o) -> std::optional<Observation> {
          if (o.space == "acme" && o.text == "call Ana") return std::nullopt;
          return o;
        }));
  }
}

BENCHMARK(BM_InspectorRefreshAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadRefreshFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorEgressReloadVerify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLedgerReadParseHash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSpaceFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorForgetRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDecryptAndAtomicWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorForgetRunUnread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDecryptParseAndAtomicWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorDeleteFact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawJournalRewrite)->Unit(benchmark::kMillisecond);

LUMO_BENCH_PAIR("inspector refreshAll", "BM_InspectorRefreshAll", "BM_RawReadRefreshFiles");
LUMO_BENCH_PAIR("egress reload + verify", "BM_InspectorEgressReloadVerify",
                "BM_RawLedgerReadParseHash");
LUMO_BENCH_PAIR("search keystroke, all spaces", "BM_InspectorSearchKeystroke",
                "BM_RawReadSpaceFiles");
LUMO_BENCH_PAIR("forgetRun, 5k-line day", "BM_InspectorForgetRun", "BM_RawDecryptAndAtomicWrite");
LUMO_BENCH_PAIR("forgetRun, 5k-line day not read before", "BM_InspectorForgetRunUnread",
                "BM_RawDecryptParseAndAtomicWrite");
LUMO_BENCH_PAIR("deleteFact, 365 × 100 promise lines", "BM_InspectorDeleteFact",
                "BM_RawJournalRewrite");

}  // namespace
