// The list files' whole-file reads beside a raw parse of the same bytes in the same run:
//   10,000 commitments read record by record (a summon's read of a large space)
//                                           vs  nlohmann's document parse of the same bytes
//   the same list read strictly (the append path's fallback), and its shape check
//   20,000 verdicts and 20,000 snooze marks   vs  the same document parse
// The raw side builds a document and keeps no records; the readers build the records.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <string>

#include "bench/SampleCommitments.hpp"
#include "kit/base/Json.hpp"
#include "kit/memory/CommitmentFile.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/memory/StoredCommitment.hpp"

using namespace lumo;

namespace {

// Builds the text on the first call and hands out the same string by reference afterwards, so the
// raw parse, the record reader, the strict reader and the shape check all work on identical bytes.
const std::string& commitmentBytes() {
  static const std::string bytes = encodeCommitmentList(sampleCommitments(
      10000, [](int i) { return "send the renewal quote for account " + std::to_string(i); }));
  return bytes;
}

// The lambda runs once, to initialise the static; both verdict benchmarks then borrow the one
// string and must not outlive or alter it.
const std::string& verdictBytes() {
  static const std::string bytes = [] {
    Json list = Json::array();
    for (int i = 0; i < 20000; ++i) {
      // Every third entry, starting at 0, is snoozed and carries a date, the others are done and
      // carry none: 0 is snoozed until 2026-08-01, 1 and 2 are done. Over 20,000 entries that
      // gives 6,667 snoozed and 13,333 done, so the reader meets both shapes of record.
      list.push_back(CommitmentResolution{
          Resolutions::key("acme", "send the renewal quote for account " + std::to_string(i)),
          i % 3 ? CommitmentResolution::Status::done : CommitmentResolution::Status::snoozed,
          i % 3 ? std::nullopt : std::optional<std::string>("2026-08-01"), "2026-07-01T10:00:00Z"});
    }
    return toPrettyJson(list);
  }();
  return bytes;
}

const std::string& snoozeBytes() {
  static const std::string bytes = [] {
    Json list = Json::array();
    for (int i = 0; i < 20000; ++i) {
      // The number in the description makes each entry's text differ; the date is the same
      // throughout.
      list.push_back(SnoozeEntry{
          Resolutions::key("acme", "send the renewal quote for account " + std::to_string(i)),
          "2026-07-01"});
    }
    return toPrettyJson(list);
  }();
  return bytes;
}

void BM_RawParseCommitments(benchmark::State& state) {
  // DoNotOptimize keeps the compiler from dropping a parse whose result nobody reads.
  for (auto _ : state) benchmark::DoNotOptimize(parseJson(commitmentBytes()));
}
void BM_CommitmentRecords(benchmark::State& state) {
  for (auto _ : state) {
    const auto list = decodeCommitmentRecords(commitmentBytes());
    // The null test comes first because the count is read through the result. A list of 9,999
    // records is an error too, so a reader that drops records can't pass for a fast one.
    if (!list || list->records.size() != 10000) state.SkipWithError("did not read whole");
  }
}
void BM_CommitmentListStrict(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(decodeCommitmentList(commitmentBytes()));
}
void BM_CommitmentListShape(benchmark::State& state) {
  for (auto _ : state) {
    // The answer is a plain yes or no, and testing it also keeps the call from being optimised
    // away.
    if (!CommitmentFile::isList(commitmentBytes())) state.SkipWithError("not a list");
  }
}

void BM_RawParseVerdicts(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseJson(verdictBytes()));
}
void BM_VerdictList(benchmark::State& state) {
  for (auto _ : state) {
    const auto list = decodeResolutionList(verdictBytes());
    // 20,000 is the loop bound in verdictBytes(); change the two together.
    if (!list || list->size() != 20000) state.SkipWithError("did not read whole");
  }
}

void BM_RawParseSnoozes(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseJson(snoozeBytes()));
}
void BM_SnoozeList(benchmark::State& state) {
  for (auto _ : state) {
    const auto list = decodeSnoozeList(snoozeBytes());
    // Must equal the number of entries snoozeBytes() writes.
    if (!list || list->size() != 20000) state.SkipWithError("did not read whole");
  }
}

}  // namespace

// The unit only sets how times are printed.
BENCHMARK(BM_RawParseCommitments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitmentRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitmentListStrict)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitmentListShape)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawParseVerdicts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerdictList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawParseSnoozes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnoozeList)->Unit(benchmark::kMillisecond);

// The quoted names must match the registered functions exactly. None of them takes an Arg, so no
// "/10000" suffix follows. Three pairs share the one commitments baseline.
LUMO_BENCH_PAIR("lists: 10,000 commitments record by record", "BM_CommitmentRecords",
                "BM_RawParseCommitments");
LUMO_BENCH_PAIR("lists: 10,000 commitments strictly", "BM_CommitmentListStrict",
                "BM_RawParseCommitments");
LUMO_BENCH_PAIR("lists: shape check of 10,000 commitments", "BM_CommitmentListShape",
                "BM_RawParseCommitments");
LUMO_BENCH_PAIR("lists: 20,000 verdicts", "BM_VerdictList", "BM_RawParseVerdicts");
LUMO_BENCH_PAIR("lists: 20,000 snooze marks", "BM_SnoozeList", "BM_RawParseSnoozes");
