// Hot paths of promise catching, each beside a raw baseline:
//   detecting a promise in 1, 10 and 100 KB of typed text, with and without one, vs
//   lower-casing the text and one ICU search of \bi'll\b over it (100 KB must cost at
//   most 12 times 10 KB: no backtracking blow-up);
//   observing a promise and a keeping message with 1,000 promises caught vs with none.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <string>

#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/obligations/PromiseLoop.hpp"
#include "kit/obligations/PromiseWatcher.hpp"

namespace lumo {
namespace {

// A mail body of `kb` kilobytes; with a promise in its last line when `promise`.
std::string typed(int kb, bool promise) {
  static const std::string sentences[] = {
      "Thanks for the notes from Tuesday, the numbers look right to me. ",
      "We went over the pricing with the team and nobody objected.\n",
      "The shipment left the warehouse this morning, tracking is in the portal. ",
      "Marta asked whether the March invoice covers the second batch.\n",
  };
  std::string text;
  for (std::size_t i = 0; text.size() < static_cast<std::size_t>(kb) * 1024; ++i) {
    text += sentences[i % 4];
  }
  if (promise) text += "\nI'll send the revised deck on friday";
  return text;
}

void BM_Detect(benchmark::State& state) {
  const std::string text = typed(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(PromiseWatcher::detect(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Detect)->ArgsProduct({{1, 10, 100}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_Detect_Baseline_LowerAndOneSearch(benchmark::State& state) {
  const std::string text = typed(static_cast<int>(state.range(0)), state.range(1) != 0);
  static const Regex will(R"(\bi'll\b)");
  for (auto _ : state) {
    const std::string lowered = text::toLower(text);
    benchmark::DoNotOptimize(will.search(lowered));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Detect_Baseline_LowerAndOneSearch)
    ->ArgsProduct({{1, 10, 100}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A loop holding `caught` promises, each on its own subject.
PromiseLoop loopWith(int caught) {
  PromiseLoop loop;
  for (int i = 0; i < caught; ++i) {
    loop.observe("I'll send the report " + std::to_string(i) + " for client" + std::to_string(i),
                 "acme", "2026-07-12T10:00:00Z");
  }
  loop.flush("2026-07-12T10:00:00Z");
  return loop;
}

// Arg 0: promises already caught. A repeated promise changes nothing, so every iteration
// sees the same loop.
void BM_ObservePromise(benchmark::State& state) {
  PromiseLoop loop = loopWith(static_cast<int>(state.range(0)));
  loop.observe("I'll share the pricing deck tomorrow", "acme", "2026-07-12T10:00:00Z");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        loop.observe("I'll share the pricing deck tomorrow", "acme", "2026-07-12T10:00:01Z"));
  }
}
BENCHMARK(BM_ObservePromise)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A keeping message: the kept promise is caught again before each observation.
void BM_ObserveKeepingMessage(benchmark::State& state) {
  const PromiseLoop loop = loopWith(static_cast<int>(state.range(0)));
  PromiseLoop copy;
  for (auto _ : state) {
    state.PauseTiming();
    copy = loop;  // the last copy is torn down here, outside the timing
    copy.observe("I'll share the pricing deck tomorrow", "acme", "2026-07-12T10:00:00Z");
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        copy.observe("Sharing the pricing deck now", "acme", "2026-07-12T10:00:01Z"));
  }
}
BENCHMARK(BM_ObserveKeepingMessage)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("promises: detect in 1 KB, none there", "BM_Detect/1/0",
                "BM_Detect_Baseline_LowerAndOneSearch/1/0");
LUMO_BENCH_PAIR("promises: detect in 10 KB, none there", "BM_Detect/10/0",
                "BM_Detect_Baseline_LowerAndOneSearch/10/0");
LUMO_BENCH_PAIR("promises: detect in 100 KB, none there", "BM_Detect/100/0",
                "BM_Detect_Baseline_LowerAndOneSearch/100/0");
LUMO_BENCH_PAIR("promises: detect in 1 KB, one there", "BM_Detect/1/1",
                "BM_Detect_Baseline_LowerAndOneSearch/1/1");
LUMO_BENCH_PAIR("promises: detect in 10 KB, one there", "BM_Detect/10/1",
                "BM_Detect_Baseline_LowerAndOneSearch/10/1");
LUMO_BENCH_PAIR("promises: detect in 100 KB, one there", "BM_Detect/100/1",
                "BM_Detect_Baseline_LowerAndOneSearch/100/1", 3.0);
LUMO_BENCH_PAIR("promises: observe, 1,000 caught vs none", "BM_ObservePromise/1000",
                "BM_ObservePromise/0");
LUMO_BENCH_PAIR("promises: keeping message, 1,000 vs none", "BM_ObserveKeepingMessage/1000",
                "BM_ObserveKeepingMessage/0");

}  // namespace
}  // namespace lumo
