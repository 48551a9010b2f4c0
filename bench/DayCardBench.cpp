// The day card's first paint, beside a raw baseline in the same run:
//   reading the workspace and composing the card (every space's commitments, the
//   resolution and snooze ledgers, nudges, waiting items, triage) at 10/50/200 spaces ×
//   50/500 commitments and 1k/10k/100k resolutions, vs reading and decoding the same files
//   once each (within 1.5×).
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchPairs.hpp"
#include "bench/SampleCommitments.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/ui-models/DayCardComposer.hpp"

namespace lumo {
namespace {

const TimePoint kNow = *parseIso("2026-07-16T10:00:00Z");

// A workspace of `spaces` spaces with `perSpace` commitments each and `resolutions`
// resolution records (written in one go, as the ledger's compaction would leave them).
struct DayWorkspace {
  ScratchFolder folder;
  Workspace workspace{folder.root};

  DayWorkspace(int spaces, int perSpace, int resolutions) {
    FileMemoryStore store(workspace);
    for (int s = 0; s < spaces; ++s) {
      const auto id = "client-" + std::to_string(s);
      workspace.ensureSpace(id, "Client " + std::to_string(s), "client", CloudPolicy::redacted);
      store.replaceCommitments(id, sampleCommitments(perSpace, [](int i) {
                                 return "the signed SOW for phase " + std::to_string(i);
                               }));
    }
    Json ledger = Json::array();
    for (int i = 0; i < resolutions; ++i) {
      ledger.push_back({{"key", "client-" + std::to_string(i % spaces) +
                                    "|the signed SOW for phase " + std::to_string(i * 7)},
                        {"status", i % 3 ? "done" : "snoozed"},
                        {"until", "2026-07-20"},
                        {"at", "2026-07-01T10:00:00Z"}});
    }
    std::filesystem::create_directories(workspace.agentDir());
    std::ofstream(workspace.agentDir() / "commitment-resolutions.json") << ledger.dump(2);
  }
};

void BM_FirstPaint(benchmark::State& state) {
  DayWorkspace day(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                   static_cast<int>(state.range(2)));
  InMemoryDefaults defaults;
  const DayCardActions actions;
  for (auto _ : state) {
    const auto sources = DaySources::read(day.workspace, defaults, kNow);
    auto plan = DayCardComposer::plan(sources, {}, kNow, actions, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(plan);
  }
}

// Baseline: each file read and decoded once into the records the card works from, with the
// kit's own decoders (the commitment files leniently, the ledger strictly), and held together
// as the card needs them; nothing else.
void BM_FirstPaintRawRead(benchmark::State& state) {
  DayWorkspace day(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                   static_cast<int>(state.range(2)));
  for (auto _ : state) {
    std::map<std::string, std::vector<StoredCommitment>> commitments;
    for (const auto& listing : day.workspace.listSpaces()) {
      const auto bytes = readFile(day.workspace.spaceDir(listing.id) / "commitments.json");
      commitments[listing.id] = *decodeCommitmentList(*bytes);
    }
    const auto resolutions = ResolutionLedger(day.workspace).all();
    benchmark::DoNotOptimize(commitments);
    benchmark::DoNotOptimize(resolutions);
  }
}

// Spaces, commitments per space and resolutions of each measured workspace.
std::vector<std::array<int, 3>> sizes() {
  std::vector<std::array<int, 3>> out;
  for (int spaces : {10, 50, 200})
    for (int per : {50, 500})
      for (int res : {1000, 10000, 100000}) {
        if (spaces * per > 25000 && res > 1000) continue;  // the largest stores once
        out.push_back({spaces, per, res});
      }
  return out;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [spaces, per, res] : sizes()) b->Args({spaces, per, res});
  b->Unit(benchmark::kMillisecond)->Iterations(3);
}

// Each size beside its baseline, for the table that ends the run.
[[maybe_unused]] const int declaredPairs = [] {
  for (const auto& [spaces, per, res] : sizes()) {
    const std::string args = "/" + std::to_string(spaces) + "/" + std::to_string(per) + "/" +
                             std::to_string(res) + "/iterations:3";
    bench::declarePair("day card: first paint, " + std::to_string(spaces) + " spaces × " +
                           std::to_string(per) + ", " + std::to_string(res) + " resolutions",
                       "BM_FirstPaint" + args, "BM_FirstPaintRawRead" + args);
  }
  return 0;
}();

BENCHMARK(BM_FirstPaint)->Apply(Sizes);
BENCHMARK(BM_FirstPaintRawRead)->Apply(Sizes);

}  // namespace
}  // namespace lumo
