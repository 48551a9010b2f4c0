// The main of every benchmark program: runs the benchmarks as usual, then prints the
// declared pairs of path and baseline with their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include "bench/BenchPairs.hpp"

namespace lumo::bench {

std::vector<Pair>& pairs() {
  static std::vector<Pair> all;
  return all;
}

namespace {

// The console report, remembering each run's wall time per iteration.
class PairReporter : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      // Repetitions of one run are averaged; the aggregate rows are left to the console.
      auto& [sum, count] = measured_[run.benchmark_name()];
      sum += run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      ++count;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds() const {
    std::map<std::string, double> out;
    for (const auto& [name, measured] : measured_) out[name] = measured.first / measured.second;
    return out;
  }

 private:
  std::map<std::string, std::pair<double, int>> measured_;  // sum of ns per iteration, runs
};

std::string human(double ns) {
  char text[32];
  if (ns >= 1e9) {
    std::snprintf(text, sizeof text, "%.2f s", ns / 1e9);
  } else if (ns >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  } else if (ns >= 1e3) {
    std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f ns", ns);
  }
  return text;
}

void printPairs(const std::map<std::string, double>& measured) {
  const char* tablePath = std::getenv("LUMO_BENCH_TABLE");
  std::ofstream table;
  if (tablePath != nullptr) table.open(tablePath, std::ios::app);
  bool header = false;
  for (const auto& pair : pairs()) {
    const auto ours = measured.find(pair.ours);
    const auto baseline = measured.find(pair.baseline);
    // A filtered run measures only some of the pairs.
    if (ours == measured.end() || baseline == measured.end() || baseline->second <= 0) continue;
    const double ratio = ours->second / baseline->second;
    if (!header) {
      std::printf("\n%-44s %12s %12s %7s\n", "path", "ours", "baseline", "ratio");
      header = true;
    }
    const bool missed = pair.goal > 0 && ratio > pair.goal;
    std::printf("%-44s %12s %12s %6.2fx%s\n", pair.path.c_str(), human(ours->second).c_str(),
                human(baseline->second).c_str(), ratio, missed ? "  (goal missed)" : "");
    if (table) {
      table << pair.path << '\t' << human(ours->second) << '\t' << human(baseline->second) << '\t'
            << ratio << '\t' << pair.goal << '\n';
    }
  }
}

}  // namespace
}  // namespace lumo::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto options = benchmark::ConsoleReporter::OO_Tabular;
  if (::isatty(STDOUT_FILENO)) {
    options = static_cast<benchmark::ConsoleReporter::OutputOptions>(
        options | benchmark::ConsoleReporter::OO_Color);
  }
  lumo::bench::PairReporter reporter(options);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  lumo::bench::printPairs(reporter.nanoseconds());
  return 0;
}
