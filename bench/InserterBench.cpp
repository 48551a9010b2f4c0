// The typist's kit paths beside raw baselines measured in the same run:
//   InsertUndo::isSingleSplice, 200k identical characters + 2k inserted, and prose
//                                            vs  segmenting the three texts into characters
//   InsertVerify::pasteLanded on a 1 MB field vs  splitWords + join + find of the same texts
//   InsertLog::parse of 5 MB                 vs  a split at "\n" and "\t"
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchPairs.hpp"
#include "kit/base/Text.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/hands/InsertUndo.hpp"
#include "kit/hands/InsertVerify.hpp"

namespace {

struct Splice {
  std::string prior, inserted, current;
};

// Repetitive: every position is a candidate, the worst case of a naive search.
const Splice& repetitive() {
  static const Splice s = [] {
    Splice made{std::string(200000, 'a'), std::string(1999, 'a') + "b", ""};
    made.current = made.prior.substr(0, 100000) + made.inserted + made.prior.substr(100000);
    return made;
  }();
  return s;
}

const Splice& prose() {
  static const Splice s = [] {
    std::string prior;
    while (prior.size() < 200000) prior += "Thanks for the notes on the Metro build — café at 9? ";
    Splice made{prior, "", ""};
    while (made.inserted.size() < 2000) made.inserted += "Sending the NDA today. ";
    made.current = prior.substr(0, 100000) + made.inserted + prior.substr(100000);
    return made;
  }();
  return s;
}

void BM_SpliceRepetitive(benchmark::State& state) {
  const auto& s = repetitive();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumo::InsertUndo::isSingleSplice(s.prior, s.inserted, s.current));
  }
}
void BM_SegmentRepetitive(benchmark::State& state) {
  const auto& s = repetitive();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumo::text::characters(s.prior));
    benchmark::DoNotOptimize(lumo::text::characters(s.inserted));
    benchmark::DoNotOptimize(lumo::text::characters(s.current));
  }
}
void BM_SpliceProse(benchmark::State& state) {
  const auto& s = prose();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumo::InsertUndo::isSingleSplice(s.prior, s.inserted, s.current));
  }
}
void BM_SegmentProse(benchmark::State& state) {
  const auto& s = prose();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumo::text::characters(s.prior));
    benchmark::DoNotOptimize(lumo::text::characters(s.inserted));
    benchmark::DoNotOptimize(lumo::text::characters(s.current));
  }
}
BENCHMARK(BM_SpliceRepetitive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentRepetitive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpliceProse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentProse)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("InsertUndo::isSingleSplice, 200k repetitive", "BM_SpliceRepetitive",
                "BM_SegmentRepetitive");
LUMO_BENCH_PAIR("InsertUndo::isSingleSplice, prose", "BM_SpliceProse", "BM_SegmentProse");

const std::string& megabyteField() {
  static const std::string field = [] {
    std::string f;
    while (f.size() < (1u << 20)) f += "Hi Ana,\n\n  the\u00A0numbers for Q3 are in.\t";
    return f + "Sending the NDA today.";
  }();
  return field;
}

void BM_PasteLanded(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lumo::InsertVerify::pasteLanded(megabyteField(), "Sending the NDA  today."));
  }
}
void BM_SplitJoinFind(benchmark::State& state) {
  for (auto _ : state) {
    const auto field = lumo::text::join(lumo::text::splitWords(megabyteField()), " ");
    const auto needle = lumo::text::join(lumo::text::splitWords("Sending the NDA  today."), " ");
    benchmark::DoNotOptimize(field.find(needle));
  }
}
BENCHMARK(BM_PasteLanded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitJoinFind)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("InsertVerify::pasteLanded, 1 MB field", "BM_PasteLanded", "BM_SplitJoinFind");

const std::string& insertLog() {
  static const std::string log = [] {
    std::string l;
    while (l.size() < 5000000)
      l += "2026-07-05T09:00:00Z\tclient-metro\torg.gnome.Evolution\tcloud\t142\n";
    return l;
  }();
  return log;
}

void BM_InsertLogParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lumo::InsertLog::parse(insertLog()));
}
void BM_SplitLinesAndTabs(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t fields = 0;
    for (const auto& line : lumo::text::split(insertLog(), "\n", true)) {
      fields += lumo::text::split(line, "\t").size();
    }
    benchmark::DoNotOptimize(fields);
  }
}
BENCHMARK(BM_InsertLogParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLinesAndTabs)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("InsertLog::parse, 5 MB", "BM_InsertLogParse", "BM_SplitLinesAndTabs");

}  // namespace
