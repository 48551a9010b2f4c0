// The health check's costs: the journal's last-write probe over ten years of day files
// beside a raw listing and one stat, and one whole evaluation pass (reported alone).
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <memory>

#include "ScratchFolder.hpp"
#include "kit/base/Time.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/shell/HealthAlertLedger.hpp"
#include "kit/shell/HealthEngine.hpp"

namespace {

namespace fs = std::filesystem;

// Compares finding the journal's newest write with a bare directory walk and one stat, and times a
// full health evaluation that includes the same lookup. All three benchmarks read one folder of
// 3,650 tiny day files, which none of them changes, so their order does not matter.
constexpr int kDays = 3650;

// Built on the first call and reused afterwards; callers fetch it before their timed loop.
// `folder` has to come before `dir`, whose initializer uses its root. The days run from 2016-01-01
// to 2025-12-28.
const fs::path& journalFolder() {
  static ScratchFolder folder;
  static const fs::path dir = [] {
    const fs::path journal = folder.root / "journal";
    fs::create_directories(journal);
    std::string day = "2016-01-01";
    for (int i = 0; i < kDays; ++i, day = lumo::addDays(day, 1)) {
      std::ofstream(journal / (day + ".jsonl")) << "{}\n";
    }
    return journal;
  }();
  return dir;
}

void BM_LastWrite(benchmark::State& state) {
  const lumo::DayJournal journal(journalFolder());
  for (auto _ : state) benchmark::DoNotOptimize(journal.lastWrite());
}

void BM_RawListingAndStat(benchmark::State& state) {
  const fs::path& dir = journalFolder();
  for (auto _ : state) {
    std::string newest;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      // Names are ISO dates, so text order is date order and the largest name is the newest day,
      // whatever order the directory lists them in.
      if (name.ends_with(".jsonl") && name > newest) newest = std::move(name);
    }
    struct stat info {};
    benchmark::DoNotOptimize(::stat((dir / newest).c_str(), &info));
  }
}

void BM_HealthPass(benchmark::State& state) {
  const lumo::DayJournal journal(journalFolder());
  lumo::HealthAlertLedger ledger(60);
  // Read once, so every pass judges the same moment and the ledger, shared by all passes, sees no
  // time go by.
  const auto now = std::chrono::system_clock::now();
  for (auto _ : state) {
    lumo::HealthSnapshot s;
    s.now = now;
    s.launchedAt = now - std::chrono::hours(1);
    s.accessibilityGranted = true;
    s.providers = {"anthropic"};
    // The lookup is part of the timed pass; with no write found the field is left unset.
    if (const auto last = journal.lastWrite()) s.lastJournalWriteAt = last->at;
    s.callCaptureEnabled = true;
    s.micPermission = lumo::MicPermission::granted;
    s.callModelOnDisk = true;
    benchmark::DoNotOptimize(ledger.alerts(lumo::HealthEngine::evaluate(s), now));
  }
}

}  // namespace

BENCHMARK(BM_RawListingAndStat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HealthPass)->Unit(benchmark::kMicrosecond);

LUMO_BENCH_PAIR("health: journal last write over 3,650 days", "BM_LastWrite",
                "BM_RawListingAndStat");
