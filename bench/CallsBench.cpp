// The call history's and the space suggester's hot paths beside raw baselines measured in
// the same run:
//   CallHistoryStore::list() of 50 calls × 1,500 segments  vs  read + parseJson of each file
//     (peak resident memory reported as a counter)
//   CallHistoryStore::record of one such call into a full folder
//                                          vs  encoding + writeFileAtomically of the same bytes
//   pruneExpiredTranscripts of 50 expired calls
//                                          vs  50 × (read, parse, that write)
//   CallSpaceSuggester::suggest, 200 spaces × 20 signals over 10,000 words
//                                          vs  one lower-case, split and scan per phrase term
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <sys/resource.h>
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/calls/CallPrivacyPolicy.hpp"
#include "kit/calls/CallSpaceSuggester.hpp"

using namespace lumo;

namespace {

const std::vector<std::string> kWords = {"the",    "budget", "deck",    "send",   "review",
                                         "friday", "client", "numbers", "launch", "plan",
                                         "we",     "will",   "follow",  "up",     "on"};

// The index alone decides the content, because it seeds the generator and sets the start. Index 49
// starts at 2026-07-03T01:49:00Z. Day and hour together differ for every index, so the 50 calls of
// a history have distinct starts. With ended set, the second stamp is fixed at July 1; otherwise
// it repeats the start.
CallRecord bigCall(int index, bool ended) {
  char start[32];
  std::snprintf(start, sizeof start, "2026-07-%02dT%02d:%02d:00Z", 1 + index / 24, index % 24,
                index % 60);
  CallRecord r{start, ended ? "2026-07-01T00:00:00Z" : start, CallArtifact{"acme", "Acme", {}, {}}};
  r.appBundleID = "us.zoom.xos";
  r.appName = "Zoom";
  std::mt19937 rng(index);
  // 1,500 segments of 12 words make 18,000 words per call. A segment starts every 2.5 s and lasts
  // 2.25 s, so the last one ends at 3,749.75 s, a little over an hour.
  for (int i = 0; i < 1500; ++i) {
    std::string text;
    for (int w = 0; w < 12; ++w) text += kWords[rng() % kWords.size()] + " ";
    r.segments.push_back({i % 2 ? CallSegment::Speaker::them : CallSegment::Speaker::me, text,
                          i * 2.5, i * 2.5 + 2.25});
  }
  return r;
}

// The folder must stay declared before the store, whose initialiser reads its path. Destruction
// runs the other way, so the store goes before its folder.
struct History {
  ScratchFolder folder;
  CallHistoryStore store{folder.root / "calls"};
  explicit History(bool ended = false) {
    for (int i = 0; i < 50; ++i) store.record(bigCall(i, ended));
  }
};

// The peak covers the whole life of the process and never falls, so it includes whatever
// benchmarks ran earlier. For a figure of one benchmark, run it alone with a filter.
long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_HistoryList(benchmark::State& state) {
  History history;
  for (auto _ : state) benchmark::DoNotOptimize(history.store.list());
  // Read after the loop, when the peak already includes the listings.
  state.counters["peakKB"] = static_cast<double>(peakKilobytes());
}

void BM_RawReadAndParse(benchmark::State& state) {
  History history;
  for (auto _ : state) {
    // All documents stay in memory until the iteration ends. An unreadable file is skipped, while
    // one that does not parse still adds a default Json.
    std::vector<Json> docs;
    for (const auto& e : std::filesystem::directory_iterator(history.store.dir()))
      if (auto bytes = readFile(e.path())) docs.push_back(parseJson(*bytes).value_or(Json()));
    benchmark::DoNotOptimize(docs);
  }
}

void BM_HistoryRecord(benchmark::State& state) {
  History history;
  // Equal to a call that History has already stored, and built outside the loop so that generating
  // its text is not timed.
  const auto call = bigCall(10, false);
  for (auto _ : state) history.store.record(call);
}

void BM_RawEncodeAndWrite(benchmark::State& state) {
  History history;
  const auto call = bigCall(10, false);
  const auto path = history.store.dir() / "raw.json";
  // Encoding is inside the loop on purpose, since recording a call has to encode it too. The same
  // file is written again each time.
  for (auto _ : state) writeFileAtomically(path, toPrettyJson(Json(call)));
}

void BM_HistoryExpiry(benchmark::State& state) {
  // Optional so that each iteration can throw the folder away and build a new one. Expiry alters
  // the files, so a second pass over the same folder would have different work to do. Writing the
  // 50 calls happens with the timer paused.
  std::optional<History> history;
  for (auto _ : state) {
    state.PauseTiming();
    history.reset();
    history.emplace(/*ended=*/true);
    state.ResumeTiming();
    // The time passed in is 31 days after the second stamp of these calls.
    history->store.pruneExpiredTranscripts(*parseIso("2026-08-01T00:00:00Z"),
                                           {AudioRetention::discardAfterTranscribe, 7, {}});
  }
}

void BM_RawExpiry(benchmark::State& state) {
  std::optional<History> history;
  for (auto _ : state) {
    state.PauseTiming();
    history.reset();
    history.emplace(/*ended=*/true);
    state.ResumeTiming();
    for (const auto& e : std::filesystem::directory_iterator(history->store.dir())) {
      auto doc = parseJson(*readFile(e.path())).value_or(Json());
      // Swaps the transcript for an empty array and keeps the other fields, so the file written
      // back is far smaller than the one read.
      doc["segments"] = Json::array();
      doc["transcriptOmitted"] = true;
      writeFileAtomically(e.path(), toPrettyJson(doc));
    }
  }
}

struct Suggestion {
  std::string transcript;
  std::vector<CallSpaceSuggester::Space> spaces;
  std::vector<SpaceSignals> signals;
  Suggestion() {
    std::mt19937 rng(7);
    for (int i = 0; i < 10000; ++i) transcript += kWords[rng() % kWords.size()] + " ";
    for (int s = 0; s < 200; ++s) {
      const std::string id = "space-" + std::to_string(s);
      spaces.push_back({id, "Company " + std::to_string(s)});
      SpaceSignals sig{id, {}, {}, {}, {}, 1.0};
      // s * 10 + k keeps the numbers of different spaces apart: space 3 gets co30.com to co34.com.
      for (int k = 0; k < 5; ++k) sig.domains.push_back("co" + std::to_string(s * 10 + k) + ".com");
      for (int k = 0; k < 5; ++k) sig.people.push_back("person" + std::to_string(s * 10 + k));
      // These five contain a space and the next five do not, which is how the baseline tells
      // phrases from single words. None of them occurs in the transcript, whose text is drawn from
      // kWords alone.
      for (int k = 0; k < 5; ++k) sig.titleSubstrings.push_back("Title " + std::to_string(k));
      for (int k = 0; k < 5; ++k) sig.titleSubstrings.push_back("word" + std::to_string(k));
      signals.push_back(std::move(sig));
    }
  }
};

void BM_Suggest(benchmark::State& state) {
  const Suggestion s;
  for (auto _ : state)
    benchmark::DoNotOptimize(CallSpaceSuggester::suggest(s.transcript, s.spaces, s.signals));
}

void BM_RawLowerSplitScan(benchmark::State& state) {
  const Suggestion s;
  for (auto _ : state) {
    // Lower-cased once per iteration and reused for the split and for every scan.
    const std::string lower = text::toLower(s.transcript);
    std::unordered_map<std::string, int> counts;
    for (auto& w : CallSpaceSuggester::words(lower)) ++counts[w];
    std::int64_t hits = 0;
    // Each space adds 5 domains and the 5 titles that contain a space, so 200 spaces cause 2,000
    // scans over the 10,000 words. Single-word titles are left out.
    for (const auto& sig : s.signals) {
      for (const auto& d : sig.domains) hits += CallSpaceSuggester::occurrences(d, lower);
      for (const auto& t : sig.titleSubstrings)
        if (text::contains(t, " "))
          hits += CallSpaceSuggester::occurrences(text::toLower(t), lower);
    }
    benchmark::DoNotOptimize(hits);
  }
}

}  // namespace

BENCHMARK(BM_HistoryList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawEncodeAndWrite)->Unit(benchmark::kMillisecond);
// The count is fixed because every iteration first rebuilds 50 calls outside the timed part, and
// the library would otherwise repeat that until enough measured time had gathered.
BENCHMARK(BM_HistoryExpiry)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawExpiry)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Suggest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLowerSplitScan)->Unit(benchmark::kMillisecond);

LUMO_BENCH_PAIR("calls: history list, 50 × 1,500 segments", "BM_HistoryList", "BM_RawReadAndParse");
LUMO_BENCH_PAIR("calls: record into a full folder", "BM_HistoryRecord", "BM_RawEncodeAndWrite");
// Fixing the iteration count adds "/iterations:3" to the printed name, so the number here must
// change together with the one in the registration.
LUMO_BENCH_PAIR("calls: expiry of 50", "BM_HistoryExpiry/iterations:3",
                "BM_RawExpiry/iterations:3");
LUMO_BENCH_PAIR("calls: space suggestion, 200 spaces over 10k words", "BM_Suggest",
                "BM_RawLowerSplitScan");
