// The briefs' hot paths beside raw baselines measured in the same run:
//   AccomplishmentLedger::assemble over 50k insert rows, 200k usage events and 20k
//     resolutions, 1- and 7-day windows   vs  one pass filtering by window + sorting the kept
//   WeekReviewBuilder::build over the same plus 10k promise records and 2k calls
//                                          vs  one filtering pass over every source
//   loading those sources from files (insert log, usage ledger, resolution ledger), apart
//   WeeklyStatusRecap::assemble of 5k commitments against 50k resolutions
//                                          vs  a key → latest-entry map + one lookup each
//   TriagePlan::plan of 10k inputs         vs  std::stable_sort by score
//   DayBrief::rollup of 20k observations in 100 spaces
//                                          vs  grouping by space + a sort by `at`
//   Briefer::renderDigest of one space with 2k commitments
//                                          vs  normalising each description once + the
//                                              pairwise `similar` calls
//   (the digest also reads the space's commitments file: measured apart)
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/briefs/AccomplishmentLedger.hpp"
#include "kit/briefs/Briefer.hpp"
#include "kit/briefs/DayBrief.hpp"
#include "kit/briefs/TriagePlan.hpp"
#include "kit/briefs/WeekReviewBuilder.hpp"
#include "kit/briefs/WeeklyStatusRecap.hpp"
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/ui-models/RetentionSelftest.hpp"

using namespace lumo;

namespace {

// Built while the program's statics are initialised, in the order they stand in this file, so it
// has to come before kUntil, which is computed from it. The literal must parse, because the result
// is dereferenced unchecked.
const TimePoint kEnd = *parseIso("2026-07-31T00:00:00Z");

// A stamp within the 60 days before kEnd.
std::string stamp(std::mt19937& rng) {
  // Both bounds are inclusive, so offsets run from 0 to 5,183,999 seconds and stamps from June 1
  // 00:00:01 up to kEnd itself. An offset of 0 gives a stamp equal to kUntil, which the baselines'
  // half-open window leaves out. About 1/60 of the rows fall in a 1-day window and 7/60 in a 7-day
  // one: roughly 833 and 5,833 of the 50,000 insert rows.
  std::uniform_int_distribution<int> seconds(0, 60 * 86'400 - 1);
  return formatIso(kEnd - std::chrono::seconds(seconds(rng)));
}

// Yields space-0 to space-99, so 20,000 records come to about 200 for each space.
std::string spaceOf(std::mt19937& rng) { return "space-" + std::to_string(rng() % 100); }

// The input that the accomplishment and week review benchmarks share with their baselines, so both
// sides of a ratio walk the same records.
struct Sources {
  std::vector<InsertLogRow> rows;
  std::vector<UsageEvent> events;
  std::vector<CommitmentResolution> resolutions;
  std::vector<Observation> promises;
  std::vector<CallRecord> calls;
};

// Built once, on the first call, and then handed out by const reference. Google Benchmark may
// enter a benchmark function several times while it settles the iteration count, and the static
// spares those entries a rebuild. The callers fetch it before their timed loop. The fixed seed
// repeats the same data from run to run, and baselines may keep views into it because it lives
// until the program exits.
const Sources& sources() {
  static const Sources s = [] {
    Sources out;
    std::mt19937 rng(7);
    static const char* kinds[] = {"draft_insert", "hero_moment", "gate_decision", "brief_open",
                                  "card_action"};
    // The stamp is drawn before the space, since a braced list is evaluated left to right.
    // Reordering the fields or the loops would change all the data that follows from the seed.
    for (int i = 0; i < 50'000; ++i)
      out.rows.push_back({stamp(rng), spaceOf(rng), "com.apple.mail", i % 2 == 0, 120});
    // The five kinds take turns, 40,000 events each. Every event gets a space, which the raw
    // filter relies on when it dereferences that field.
    for (int i = 0; i < 200'000; ++i)
      out.events.push_back({stamp(rng), kinds[i % 5], spaceOf(rng),
                            "lane=sheetwriter tier=t2 decision=approved outcome=done grad=0->1",
                            i % 7, std::nullopt});
    // The running number makes each key unique, in the form space|description. The cast cycles
    // through the status values 0, 1 and 2, so a third of the resolutions carry each one.
    for (int i = 0; i < 20'000; ++i)
      out.resolutions.push_back({spaceOf(rng) + "|commitment number " + std::to_string(i),
                                 static_cast<CommitmentResolution::Status>(i % 3), std::nullopt,
                                 stamp(rng)});
    // Odd numbers become "caught" and even ones "fulfilled", 5,000 of each, and every observation
    // starts and ends at the same stamp.
    for (int i = 0; i < 10'000; ++i) {
      Observation o;
      o.at = o.until = stamp(rng);
      o.space = spaceOf(rng);
      o.app = "com.lumo.promise";
      o.title = i % 2 ? "caught" : "fulfilled";
      out.promises.push_back(std::move(o));
    }
    // The stamp is drawn once and used twice; calling stamp for each field would give two
    // unrelated times.
    for (int i = 0; i < 2'000; ++i) {
      const std::string start = stamp(rng);
      out.calls.push_back({start, start, CallArtifact{spaceOf(rng), "", {}, {}}});
    }
    return out;
  }();
  return s;
}

// Start of a window that ends at kEnd: 7 days gives July 24 at midnight UTC, 1 day gives July 30.
// It goes through formatIso like the record stamps, so the baselines can compare the two as plain
// strings.
std::string sinceFor(int days) { return formatIso(kEnd - std::chrono::hours(24 * days)); }
const std::string kUntil = formatIso(kEnd);
// Leaves an id as it is; it fills the callable parameter of assemble and build, so no lookup cost
// is added to their time.
std::string same(const std::string& id) { return id; }

// The argument is the window length in days, 1 or 7, and becomes the suffix of the run's name.
// DoNotOptimize keeps the compiler from dropping a call whose result is not used.
void BM_AccomplishmentAssemble(benchmark::State& state) {
  const auto& s = sources();
  const std::string since = sinceFor(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(AccomplishmentLedger::assemble(
        s.rows, s.events, s.resolutions, {{"space-1", "draft"}}, same, since, kUntil, "Week"));
}

// One pass keeping every qualifying record's stamp and space in the window, then a sort
// of the kept ones: the least any receipt could cost.
void BM_RawWindowFilterAndSort(benchmark::State& state) {
  // Kept entries are views into the shared sources, so the pass copies no strings. That holds only
  // while the sources stay unchanged and alive, which their static storage ensures.
  const auto& s = sources();
  const std::string since = sinceFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::pair<std::string_view, std::string_view>> kept;
    // The window is half open: a stamp equal to since counts, one equal to kUntil does not.
    // Adjacent windows would therefore never share a record.
    const auto in = [&](const std::string& at) { return at >= since && at < kUntil; };
    for (const auto& r : s.rows)
      if (in(r.at)) kept.emplace_back(r.at, r.space);
    // Two of the five kinds qualify, 80,000 events before the window is applied. The kind is
    // tested first, so stamps of the other events are not compared.
    for (const auto& e : s.events)
      if ((e.kind == "draft_insert" || e.kind == "hero_moment") && in(e.ts))
        kept.emplace_back(e.ts, *e.space);
    // A resolution puts its whole key where the others put their space. The key begins with the
    // space, so it still serves as the second sort field.
    for (const auto& r : s.resolutions)
      if (r.status == CommitmentResolution::Status::done && in(r.at))
        kept.emplace_back(r.at, r.key);
    // Newest stamp first, then ascending by space or key. With equal stamps, "space-10" comes
    // before "space-2", because the comparison is by character and not by number.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    benchmark::DoNotOptimize(kept.data());
  }
}

// The window is fixed at 7 days, so the run's name has no argument suffix and the pair below names
// it bare.
void BM_WeekReviewBuild(benchmark::State& state) {
  const auto& s = sources();
  const std::string since = sinceFor(7);
  for (auto _ : state)
    benchmark::DoNotOptimize(WeekReviewBuilder::build(s.rows, s.events, s.resolutions, s.promises,
                                                      s.calls, same, since, kUntil));
}

// One pass counting what is in the window, per source.
void BM_RawWeekFilter(benchmark::State& state) {
  const auto& s = sources();
  const std::string since = sinceFor(7);
  for (auto _ : state) {
    // Each test adds 0 or 1. The sum is handed to DoNotOptimize at the end of the iteration, which
    // keeps the compiler from removing the filters.
    std::int64_t n = 0;
    const auto in = [&](const std::string& at) { return at >= since && at < kUntil; };
    for (const auto& r : s.rows) n += in(r.at);
    for (const auto& e : s.events) n += in(e.ts) && e.kind != "brief_open";
    for (const auto& r : s.resolutions)
      n += in(r.at) && r.status == CommitmentResolution::Status::done;
    // Every promise built in sources() has this app, so the test costs time but rejects nothing.
    for (const auto& p : s.promises) n += in(p.at) && p.app == "com.lumo.promise";
    for (const auto& c : s.calls) n += in(c.startedAt);
    benchmark::DoNotOptimize(n);
  }
}

// Loading the review's sources from their files, reported apart from building.
void BM_WeekSourcesLoad(benchmark::State& state) {
  // The files are written once, before the timed loop, so only reading and parsing are measured.
  // The scratch folder is declared before the workspace that points into it and so outlives it.
  const auto& s = sources();
  ScratchFolder scratch;
  const Workspace workspace(scratch.root);
  std::string log;
  // One tab-separated line per row, ended by a newline, with the word cloud as the fourth column
  // of each. InsertLog::parse reads this text back in the loop, so the column order here has to
  // follow what it expects.
  for (const auto& r : s.rows)
    log += r.at + "\t" + r.space + "\t" + r.appBundleID + "\tcloud\t" + std::to_string(r.length) +
           "\n";
  writeFileAtomically(workspace.agentDir() / "insert-log.tsv", log);
  std::string usage;
  // The usage ledger takes one compact JSON object per line, unlike the resolutions below, which
  // are written as a single pretty-printed document.
  for (const auto& e : s.events) usage += e.toJson().dump() + "\n";
  UsageLedger usageLedger(workspace);
  writeFileAtomically(usageLedger.url(), usage);
  const ResolutionLedger resolutions(workspace);
  writeFileAtomically(resolutions.url(), toPrettyJson(Json(s.resolutions)));
  for (auto _ : state) {
    // The read result is dereferenced unchecked, which relies on the write above having created
    // the file at this same path. The read is inside the loop, so file access counts towards the
    // time along with the parsing.
    benchmark::DoNotOptimize(InsertLog::parse(*readFile(workspace.agentDir() / "insert-log.tsv")));
    benchmark::DoNotOptimize(usageLedger.all());
    benchmark::DoNotOptimize(resolutions.all());
  }
}

struct RecapData {
  std::vector<StoredCommitment> commitments;
  std::vector<CommitmentResolution> resolutions;
};

// Built on the first call and shared by the recap and its baseline, with a seed of its own, so
// changes to sources() leave this data alone.
const RecapData& recapData() {
  static const RecapData d = [] {
    RecapData out;
    std::mt19937 rng(11);
    // Every third commitment has no due date. The others get day 10 + i % 20, which stays between
    // 10 and 29 and so needs no zero padding: i = 5 gives 2026-07-15.
    for (int i = 0; i < 5'000; ++i)
      out.commitments.push_back(
          {.description = "deliverable number " + std::to_string(i),
           .direction = i % 2 ? "i_owe" : "they_owe",
           .dueDate = i % 3 ? std::optional<std::string>("2026-07-" + std::to_string(10 + i % 20))
                            : std::nullopt});
    // Keys are drawn from 10,000 numbers, so each comes up about five times and its resolutions
    // compete. Only numbers below 5,000 have a commitment, so about half of the entries match
    // none.
    for (int i = 0; i < 50'000; ++i)
      out.resolutions.push_back({"acme|deliverable number " + std::to_string(rng() % 10'000),
                                 static_cast<CommitmentResolution::Status>(i % 3),
                                 std::string("2026-07-20"), stamp(rng)});
    return out;
  }();
  return d;
}

void BM_RecapAssemble(benchmark::State& state) {
  const auto& d = recapData();
  for (auto _ : state)
    benchmark::DoNotOptimize(WeeklyStatusRecap::assemble("acme", "Acme", RecapSegment::clientStatus,
                                                         {"2026-07-01", "2026-07-31"}, "2026-07-15",
                                                         d.commitments, d.resolutions, 3));
}

void BM_RawLatestMapAndLookups(benchmark::State& state) {
  const auto& d = recapData();
  for (auto _ : state) {
    // Holds pointers into the shared resolutions rather than copies. Assigning through the key
    // overwrites, so the last entry in list order remains for each key; stamps are not compared.
    std::unordered_map<std::string, const CommitmentResolution*> latest;
    for (const auto& r : d.resolutions)
      if (r.key.rfind("acme|", 0) == 0) latest[r.key] = &r;
    std::int64_t hits = 0;
    // count yields 0 or 1, so hits is the number of commitments with at least one resolution.
    // Building the key text is part of the measured lookup.
    for (const auto& c : d.commitments) hits += latest.count("acme|" + c.description);
    benchmark::DoNotOptimize(hits);
  }
}

const std::vector<TriageInput>& triageInputs() {
  static const std::vector<TriageInput> inputs = [] {
    std::vector<TriageInput> out;
    std::mt19937 rng(3);
    // Every fourth input has no due date; since those numbers are even, all 2,500 of them are
    // "they_owe". The rest fall between July 10 and 29, on both sides of the July 16 that the
    // benchmark passes to plan.
    for (int i = 0; i < 10'000; ++i)
      out.push_back({spaceOf(rng), "Display", "follow up on item " + std::to_string(i),
                     i % 2 ? "i_owe" : "they_owe",
                     i % 4 ? std::optional<std::string>("2026-07-" + std::to_string(10 + i % 20))
                           : std::nullopt,
                     stamp(rng), i % 3 == 0});
    return out;
  }();
  return inputs;
}

void BM_TriagePlan(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        TriagePlan::plan(triageInputs(), "2026-07-16", {}, TriagePlan::topCap));
}

void BM_RawStableSortByScore(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<RankedTriageItem> items;
    // Reserved up front so that growing the vector does not add to the cost of copying and
    // sorting.
    items.reserve(triageInputs().size());
    // Scores are only 2 or 0: 3,334 openable inputs against 6,666 others. With so many ties the
    // stable sort matters, as it keeps the input order within each score.
    for (const auto& in : triageInputs())
      items.push_back({in, static_cast<int>(in.openable) * 2, ""});
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
    benchmark::DoNotOptimize(items.data());
  }
}

const std::vector<Observation>& dayRuns() {
  static const std::vector<Observation> runs = [] {
    static const char* titles[] = {
        "Re: Invoice 332 - Gmail",        "Inbox (12) - Gmail",
        "Q3 plan - Docs - Google Chrome", "Pipeline | HubSpot",
        "standup notes — Notion",         "main.cpp - lumo - Visual Studio Code",
        "Support ticket #4521 - Zendesk", "Slack | general | Acme"};
    std::vector<Observation> out;
    std::mt19937 rng(5);
    // Hours run from 10 to 19 and minutes from 10 to 59, always two digits, so comparing the
    // strings compares the times. That leaves 500 distinct stamps for 20,000 runs, so many runs
    // share one.
    for (int i = 0; i < 20'000; ++i) {
      Observation o;
      o.at = o.until = "2026-07-16T" + std::to_string(10 + rng() % 10) + ":" +
                       std::to_string(10 + rng() % 50) + ":00Z";
      o.space = spaceOf(rng);
      o.app = "app";
      o.title = titles[rng() % 8];
      out.push_back(std::move(o));
    }
    return out;
  }();
  return runs;
}

void BM_DayBriefRollup(benchmark::State& state) {
  // Answers every string with an empty list, which keeps any outside lookup out of the measured
  // rollup.
  const auto none = [](const std::string&) { return std::vector<std::string>{}; };
  for (auto _ : state) benchmark::DoNotOptimize(DayBrief::rollup(dayRuns(), "2026-07-16", none));
}

void BM_RawGroupAndSortByAt(benchmark::State& state) {
  for (auto _ : state) {
    std::map<std::string_view, std::vector<const Observation*>> groups;
    // The keys are views of each run's own space, valid because the runs are static. The
    // dereference needs every run to have a space, which dayRuns sees to.
    for (const auto& o : dayRuns()) groups[*o.space].push_back(&o);
    for (auto& [space, runs] : groups)
      std::stable_sort(runs.begin(), runs.end(), [](auto* a, auto* b) { return a->at < b->at; });
    benchmark::DoNotOptimize(groups.size());
  }
}

std::vector<StoredCommitment> digestCommitments() {
  std::vector<StoredCommitment> out;
  static const char* verbs[] = {"send",    "review", "call", "draft",
                                "approve", "file",   "book", "pay"};
  static const char* things[] = {"the quote",   "the contract", "the deck",  "the invoice",
                                 "the roadmap", "the budget",   "the venue", "the report"};
  // The verb changes with each step and the thing every 8, so the wording repeats after 64:
  // numbers 0 and 64 both give "send the quote", told apart only by the client number. Number 10
  // gives "call the contract for client 10". This makes many close descriptions for the duplicate
  // check to weigh.
  for (int i = 0; i < 2'000; ++i)
    out.push_back({.description = std::string(verbs[i % 8]) + " " + things[(i / 8) % 8] +
                                  " for client " + std::to_string(i),
                   .direction = i % 2 ? "i_owe" : "they_owe",
                   .dueDate = i % 3 ? std::optional<std::string>("2026-07-15") : std::nullopt,
                   .sourceFile = "x"});
  return out;
}

// The space is created and filled before the loop, so only rendering is timed. The store is shared
// with the briefer, which therefore works on the commitments just added.
void BM_BrieferDigest(benchmark::State& state) {
  ScratchFolder scratch;
  const Workspace workspace(scratch.root);
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  auto store = std::make_shared<FileMemoryStore>(workspace);
  store->addCommitments(std::string("acme"), digestCommitments());
  const Briefer briefer(workspace, store);
  for (auto _ : state) benchmark::DoNotOptimize(briefer.renderDigest("2026-07-16", 10));
}

// The digest's own read of the space's commitments file, for the split.
void BM_BrieferStoreRead(benchmark::State& state) {
  // Repeats the digest benchmark's setup with the same commitments, so the two times can be set
  // against each other.
  ScratchFolder scratch;
  const Workspace workspace(scratch.root);
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  FileMemoryStore store(workspace);
  store.addCommitments(std::string("acme"), digestCommitments());
  for (auto _ : state) benchmark::DoNotOptimize(store.commitments("acme"));
}

void BM_RawNormalizeAndPairwiseSimilar(benchmark::State& state) {
  // Outlives the loop because kept stores pointers to its elements; the vector must not change
  // while they are in use.
  const auto commitments = digestCommitments();
  for (auto _ : state) {
    std::vector<std::pair<const StoredCommitment*, CommitmentDedup::TokenSet>> kept;
    for (const auto& c : commitments) {
      auto tokens = CommitmentDedup::normalize(c.description);
      bool duplicate = false;
      // Each description is compared with those already kept, so the work grows with the square of
      // what is kept. If nothing is dropped, the 1,000 commitments in each direction need 499,500
      // calls of similar, 999,000 in total. Testing the direction first avoids the other half.
      for (const auto& k : kept)
        if (k.first->direction == c.direction && CommitmentDedup::similar(k.second, tokens)) {
          duplicate = true;
          break;
        }
      // The tokens are moved only after the last comparison that needs them. A duplicate is not
      // kept, so later descriptions are not compared with it.
      if (!duplicate) kept.emplace_back(&c, std::move(tokens));
    }
    benchmark::DoNotOptimize(kept.size());
  }
}

}  // namespace

// Wall time of the self-checks, for the CI budget.
void BM_WeeklyStatusRecapSelftest(benchmark::State& state) {
  // The callback ignores what the checks report, so this run yields a time and no verdict.
  for (auto _ : state) runWeeklyStatusRecapSelftest([](const std::string&, bool) {});
}
void BM_RetentionSelftest(benchmark::State& state) {
  for (auto _ : state) runRetentionSelftest([](const std::string&, bool) {});
}
// A single iteration is forced, so a self-check runs once instead of being repeated until the
// library's minimum time is reached.
BENCHMARK(BM_WeeklyStatusRecapSelftest)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RetentionSelftest)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each Arg registers a separate run and adds "/1" or "/7" to its name. The pairs below look runs
// up by that full name.
BENCHMARK(BM_AccomplishmentAssemble)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWindowFilterAndSort)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekReviewBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWeekFilter)->Unit(benchmark::kMillisecond);
// Belongs to no pair, so its time shows in the console report but not in the table of ratios.
BENCHMARK(BM_WeekSourcesLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecapAssemble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLatestMapAndLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriagePlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStableSortByScore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayBriefRollup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGroupAndSortByAt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrieferDigest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrieferStoreRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawNormalizeAndPairwiseSimilar)->Unit(benchmark::kMillisecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("briefs: accomplishments, 1-day window", "BM_AccomplishmentAssemble/1",
                "BM_RawWindowFilterAndSort/1");
// Both names must equal the printed run names exactly; a pair with a name that was not measured is
// skipped without a message. No goal is given, so the ratio is shown but never marked as missed.
LUMO_BENCH_PAIR("briefs: accomplishments, 7-day window", "BM_AccomplishmentAssemble/7",
                "BM_RawWindowFilterAndSort/7");
LUMO_BENCH_PAIR("briefs: week review", "BM_WeekReviewBuild", "BM_RawWeekFilter");
LUMO_BENCH_PAIR("briefs: weekly recap of 5k", "BM_RecapAssemble", "BM_RawLatestMapAndLookups");
LUMO_BENCH_PAIR("briefs: triage plan of 10k", "BM_TriagePlan", "BM_RawStableSortByScore");
LUMO_BENCH_PAIR("briefs: day brief of 20k runs", "BM_DayBriefRollup", "BM_RawGroupAndSortByAt");
LUMO_BENCH_PAIR("briefs: digest of 2k commitments", "BM_BrieferDigest",
                "BM_RawNormalizeAndPairwiseSimilar");
