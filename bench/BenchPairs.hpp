#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Each measured path is declared beside the raw baseline that does the same work, by
// their run names as Google Benchmark prints them ("BM_DayCold/1000"). The bench main
// prints one table of the pairs after the runs, with the ratio ours / baseline, and adds
// the rows to the file named by LUMO_BENCH_TABLE (tab-separated) when it is set, so a
// run of every program can end with one table. A pair declared with its goal (the ratio it
// must stay within) is listed at the end of the run when it misses it.
namespace lumo::bench {

struct Pair {
  std::string path;
  std::string ours;
  std::string baseline;
  double goal = 0;  // the ratio the path must stay within; 0: none stated
};

std::vector<Pair>& pairs();

inline int declarePair(std::string path, std::string ours, std::string baseline, double goal = 0) {
  pairs().push_back({std::move(path), std::move(ours), std::move(baseline), goal});
  return 0;
}

// Registers the runs of one pair (ours, its baseline, and any companion row) for `args`,
// one after the other and `rounds` times over, each run at least `minTime` seconds: a drift of
// the machine's load over the minutes of a program then reaches every side alike, where
// repetitions run back to back could give one side a quiet minute and the other a busy one.
// The pair table averages the runs of a name. Returns the name the runs print under.
using Run = void (*)(benchmark::State&);
inline std::string registerAlternating(const std::vector<std::pair<std::string, Run>>& runs,
                                       const std::vector<std::int64_t>& args, double minTime,
                                       int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (const auto& [name, run] : runs) {
      benchmark::RegisterBenchmark(name.c_str(), run)
          ->Args(args)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(minTime);
    }
  }
  std::string suffix;
  for (const auto arg : args) suffix += "/" + std::to_string(arg);
  char time[32];
  std::snprintf(time, sizeof time, "/min_time:%.3f", minTime);
  return suffix + time;
}

}  // namespace lumo::bench

#define LUMO_BENCH_CONCAT2(a, b) a##b
#define LUMO_BENCH_CONCAT(a, b) LUMO_BENCH_CONCAT2(a, b)
#define LUMO_BENCH_PAIR(path, ours, baseline, ...)                          \
  [[maybe_unused]] static const int LUMO_BENCH_CONCAT(lumoPair, __LINE__) = \
      ::lumo::bench::declarePair(path, ours, baseline __VA_OPT__(, ) __VA_ARGS__)
