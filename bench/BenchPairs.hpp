#pragma once
#include <string>
#include <vector>

// Each measured path is declared beside the raw baseline that does the same work, by
// their run names as Google Benchmark prints them ("BM_DayCold/1000"). The bench main
// prints one table of the pairs after the runs, with the ratio ours / baseline, and adds
// the rows to the file named by LUMO_BENCH_TABLE (tab-separated) when it is set, so a
// run of every program can end with one table.
namespace lumo::bench {

struct Pair {
  std::string path;
  std::string ours;
  std::string baseline;
};

std::vector<Pair>& pairs();

inline int declarePair(std::string path, std::string ours, std::string baseline) {
  pairs().push_back({std::move(path), std::move(ours), std::move(baseline)});
  return 0;
}

}  // namespace lumo::bench

#define LUMO_BENCH_CONCAT2(a, b) a##b
#define LUMO_BENCH_CONCAT(a, b) LUMO_BENCH_CONCAT2(a, b)
#define LUMO_BENCH_PAIR(path, ours, baseline)                               \
  [[maybe_unused]] static const int LUMO_BENCH_CONCAT(lumoPair, __LINE__) = \
      ::lumo::bench::declarePair(path, ours, baseline)
