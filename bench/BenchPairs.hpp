#pragma once
#include <string>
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

}  // namespace lumo::bench

#define LUMO_BENCH_CONCAT2(a, b) a##b
#define LUMO_BENCH_CONCAT(a, b) LUMO_BENCH_CONCAT2(a, b)
#define LUMO_BENCH_PAIR(path, ours, baseline, ...)                          \
  [[maybe_unused]] static const int LUMO_BENCH_CONCAT(lumoPair, __LINE__) = \
      ::lumo::bench::declarePair(path, ours, baseline __VA_OPT__(, ) __VA_ARGS__)
