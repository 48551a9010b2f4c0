// The day card's first paint, beside a raw baseline in the same run:
//   reading the workspace and composing the card (every space's commitments, the
//   resolution and snooze ledgers, nudges, waiting items, triage) at 10/50/200 spaces ×
//   50/500 commitments and 1k/10k/100k resolutions, vs reading and decoding the same files
//   once each (within 1.5×).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "bench/BenchPairs.hpp"
#include "bench/DayWorkspace.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/ui-models/DayCardComposer.hpp"

namespace lumo {
namespace {

const TimePoint kNow = *parseIso("2026-07-16T10:00:00Z");

using bench::DayWorkspace;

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
  const DayWorkspace day(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                         static_cast<int>(state.range(2)));
  for (auto _ : state) benchmark::DoNotOptimize(day.rawRead());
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
                       "BM_FirstPaint" + args, "BM_FirstPaintRawRead" + args, 1.5);
  }
  return 0;
}();

BENCHMARK(BM_FirstPaint)->Apply(Sizes);
BENCHMARK(BM_FirstPaintRawRead)->Apply(Sizes);

}  // namespace
}  // namespace lumo
