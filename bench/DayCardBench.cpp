// The day card's first paint, beside a raw baseline in the same run:
//   reading the workspace and composing the card (every space's commitments, the
//   resolution and snooze ledgers, nudges, waiting items, triage) at 10/50/200 spaces ×
//   50/500 commitments and 1k/10k/100k resolutions, vs reading and decoding the same files
//   once each (within 1.5×), both rows of a size on one workspace. The workspace does not
//   change between reads: the files a process keeps decoded are not decoded again.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <array>
#include <map>
#include <memory>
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

// One workspace per size for the whole run: both rows of a pair read the same files, and a
// repetition does not write 100,000 commitments again.
const DayWorkspace& workspaceFor(const benchmark::State& state) {
  static std::map<std::array<int, 3>, std::unique_ptr<DayWorkspace>> made;
  const std::array<int, 3> size = {static_cast<int>(state.range(0)),
                                   static_cast<int>(state.range(1)),
                                   static_cast<int>(state.range(2))};
  auto& day = made[size];
  if (!day) day = std::make_unique<DayWorkspace>(size[0], size[1], size[2]);
  return *day;
}

DayCardPlan firstPaint(const DayWorkspace& day) {
  static const InMemoryDefaults defaults;
  static const DayCardActions actions;
  const auto sources = DaySources::read(day.workspace, defaults, kNow);
  return DayCardComposer::plan(sources, {}, kNow, actions, nullptr, nullptr, nullptr);
}

long minorFaults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// What a row's time depends on beyond its own work: the heap the earlier rows of the
// process left (its size and how much of it lies free) and the fresh pages each run
// touches (a page fault each, zeroed by the kernel).
template <class Run>
void measured(benchmark::State& state, const Run& run) {
  benchmark::DoNotOptimize(run());
  const auto heap = ::mallinfo2();
  const long faults = minorFaults();
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.counters["faults"] =
      static_cast<double>(minorFaults() - faults) / static_cast<double>(state.iterations());
  state.counters["heap_MB"] = static_cast<double>(heap.arena) / 1e6;
  state.counters["free_MB"] = static_cast<double>(heap.fordblks) / 1e6;
}

// Each row runs once untimed first, as the summon bench does: the first read of a
// workspace in a process is not what a summon costs.
void BM_FirstPaint(benchmark::State& state) {
  const DayWorkspace& day = workspaceFor(state);
  measured(state, [&] { return firstPaint(day); });
}

// Baseline: each file read and decoded once into the records the card works from, with the
// kit's own decoders (the commitment files leniently, the ledger strictly), and held together
// as the card needs them; nothing else.
void BM_FirstPaintRawRead(benchmark::State& state) {
  const DayWorkspace& day = workspaceFor(state);
  measured(state, [&] { return day.rawRead(); });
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

// Each size beside its baseline, their runs alternating three times over (a machine's load
// drifts over a run of minutes), each run at least half a second: a row of 0.1 s and more
// timed once, cold, says more about the machine than the path.
[[maybe_unused]] const int declaredPairs = [] {
  for (const auto& [spaces, per, res] : sizes()) {
    const std::string args = bench::registerAlternating(
        {{"BM_FirstPaint", &BM_FirstPaint}, {"BM_FirstPaintRawRead", &BM_FirstPaintRawRead}},
        {spaces, per, res}, 0.5, 3);
    bench::declarePair("day card: first paint, " + std::to_string(spaces) + " spaces × " +
                           std::to_string(per) + ", " + std::to_string(res) + " resolutions",
                       "BM_FirstPaint" + args, "BM_FirstPaintRawRead" + args, 1.5);
  }
  return 0;
}();

}  // namespace
}  // namespace lumo
