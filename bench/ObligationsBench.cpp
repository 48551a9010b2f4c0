// Hot paths of obligation routing, nudges and the waiting-on list, each beside a raw
// baseline:
//   partitioning 5,000 commitments against 20,000 resolutions vs a key → latest
//   resolution map and one lookup per commitment (within 1.5×);
//   scanning 10,000 commitments in 200 spaces vs building the same nudges by plain copies
//   and sorting them by urgency and headline + detail (within 2×); 10,000 relativeDay vs one cached
//   ICU format each (within 1.5×); classifying 10,000 descriptions of 50–500 characters vs
//   lower-casing them and the two send-to searches (within 1.5×).
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <unordered_map>

#include "bench/SampleCommitments.hpp"
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/obligations/ObligationRouter.hpp"
#include "kit/obligations/ProactiveEngine.hpp"
#include "kit/obligations/WaitingOn.hpp"

namespace lumo {
namespace {

// Every day count in these benchmarks is taken from this fixed date, so the share of overdue, due
// and open items does not drift with the day of the run.
const std::string kToday = "2026-07-16";

// Numbers wrap at 200: 3 and 203 both give client-3.
std::string spaceOf(int i) { return "client-" + std::to_string(i % 200); }

WaitingOn::CommitmentsBySpace bySpace(int n) {
  WaitingOn::CommitmentsBySpace by;
  const auto list = sampleCommitments(
      n, [](int i) { return "the signed SOW for phase " + std::to_string(i) + " of the rollout"; });
  for (int i = 0; i < n; ++i) by[spaceOf(i)].push_back(list[static_cast<std::size_t>(i)]);
  return by;
}

// Entry i pairs space i % 200 with phase i * 7, so entry 3 reads "client-3|the signed SOW for
// phase 21 of the rollout". No phase repeats, so neither does a key. Multiples of 3 are snoozed,
// the rest done; the until date is four days after kToday, so no snooze has run out.
std::vector<CommitmentResolution> resolutions(int n) {
  std::vector<CommitmentResolution> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    out.push_back({.key = spaceOf(i) + "|the signed SOW for phase " + std::to_string(i * 7) +
                          " of the rollout",
                   .status = i % 3 ? CommitmentResolution::Status::done
                                   : CommitmentResolution::Status::snoozed,
                   .until = "2026-07-20",
                   .at = "2026-07-01T10:00:00Z"});
  }
  return out;
}

// Scan and its baseline must both name spaces through this, or their headlines would differ:
// client-3 becomes "Client client-3".
std::string display(const std::string& space) { return "Client " + space; }

void BM_Partition(benchmark::State& state) {
  const auto by = bySpace(5000);
  const auto ledger = resolutions(20000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        WaitingOn::partition(by, display, ledger, kToday, 4, "Ana Lee", {"Lee Studio"}));
  }
}
BENCHMARK(BM_Partition)->Unit(benchmark::kMillisecond);

void BM_Partition_Baseline_MapAndLookups(benchmark::State& state) {
  const auto by = bySpace(5000);
  const auto ledger = resolutions(20000);
  for (auto _ : state) {
    // Built afresh in each iteration, since partition too is handed the bare ledger each time.
    std::unordered_map<std::string, const CommitmentResolution*> latest;
    // A later entry overwrites an earlier one with the same key, so the last in ledger order wins.
    // The pointers stay valid because ledger is const and outlives the map.
    for (const auto& r : ledger) latest[r.key] = &r;
    std::size_t found = 0;
    for (const auto& [space, list] : by) {
      // Joining the key is part of the timed cost. Summing the counts gives the lookups a result
      // that has to be kept.
      for (const auto& c : list) found += latest.count(space + "|" + c.description);
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_Partition_Baseline_MapAndLookups)->Unit(benchmark::kMillisecond);

ProactiveEngine::CommitmentsBySpace owedBySpace() {
  ProactiveEngine::CommitmentsBySpace by;
  // 10007 is prime, so the 10,000 batch numbers are all different yet out of order: 0, 7919, 5831
  // and so on. That leaves the sort by text real work to do.
  const auto list = sampleCommitments(10000, [](int i) {
    return "send the revised quote for batch " + std::to_string(i * 7919 % 10007);
  });
  for (int i = 0; i < 10000; ++i) {
    // A copy, because list is const and the direction has to change before the commitment is moved
    // into its space.
    auto c = list[static_cast<std::size_t>(i)];
    c.direction = "i_owe";
    by[spaceOf(i)].push_back(std::move(c));
  }
  return by;
}

void BM_Scan(benchmark::State& state) {
  const auto by = owedBySpace();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ProactiveEngine::scan(by, display, {}, {}, kToday));
  }
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

// The same nudges built by plain copies and concatenations, each dated with one days count,
// and put in order by urgency and their headline + detail texts.
std::vector<Nudge> buildAndSortNudges(const ProactiveEngine::CommitmentsBySpace& by) {
  std::vector<Nudge> nudges;
  std::vector<std::string> texts;
  nudges.reserve(10000);
  texts.reserve(10000);
  for (const auto& [space, list] : by) {
    const std::string company = display(space);
    for (const auto& c : list) {
      // Every commitment passed in must have a due date; it is read here without a test.
      const std::string& due = *c.dueDate;
      // Negative once the date has passed: due 2026-07-14 gives -2, 2026-07-18 gives 2 (soon),
      // 2026-07-19 gives 3 (open).
      const int days = daysBetween(kToday, due);
      Nudge& n = nudges.emplace_back();
      n.space = space;
      n.company = company;
      n.clause = c.description;
      n.description = c.description;
      n.due = due;
      n.status = days < 0    ? Nudge::Status::overdue
                 : days == 0 ? Nudge::Status::today
                 : days <= 2 ? Nudge::Status::soon
                             : Nudge::Status::open;
      // Overdue and due today share the top urgency, so only their texts order them: "Due today"
      // sorts ahead of "Overdue".
      n.urgency = days <= 0 ? 3 : days <= 2 ? 2 : 1;
      n.headline = (days < 0    ? "Overdue — "
                    : days == 0 ? "Due today — "
                    : days <= 2 ? "Due soon — "
                                : "Open — ") +
                   company;
      n.detail = days == 0 ? c.description
                           : c.description + (days < 0 ? " (was due " : " (due ") + due + ")";
      // Starts at the eighth day late: due 2026-07-09 is seven days late and not yet aging,
      // 2026-07-08 is.
      n.aging = -days > 7;
      // Kept in step with nudges, so one index finds both a nudge and its sort text.
      texts.push_back(n.headline + n.detail);
    }
  }
  // Sorting indices moves four bytes at a time instead of whole nudges, and leaves texts lined up
  // with nudges while comparing.
  std::vector<std::uint32_t> order(nudges.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so nudges equal in urgency and text keep the order in which the map gave them.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (nudges[a].urgency != nudges[b].urgency) return nudges[a].urgency > nudges[b].urgency;
    return texts[a] < texts[b];
  });
  std::vector<Nudge> sorted;
  sorted.reserve(nudges.size());
  // Each index occurs once in order, so no nudge is moved from twice.
  for (const auto at : order) sorted.push_back(std::move(nudges[at]));
  return sorted;
}

void BM_Scan_Baseline_BuildAndSortNudges(benchmark::State& state) {
  const auto by = owedBySpace();
  // Compared once, before timing: the ratio means something only while both sides yield equal
  // nudges in the same order. A change to scan's wording, thresholds or order has to be repeated
  // in buildAndSortNudges. SkipWithError does not leave the function; the return does.
  if (buildAndSortNudges(by) != ProactiveEngine::scan(by, display, {}, {}, kToday)) {
    state.SkipWithError("the baseline's nudges differ from the scan's");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(buildAndSortNudges(by));
}
BENCHMARK(BM_Scan_Baseline_BuildAndSortNudges)->Unit(benchmark::kMillisecond);

// Offsets run from 2 to 41 days, 2026-07-18 to 2026-08-26, so today and tomorrow never occur. Five
// of every 40 fall within six days, which makes 1,250 weekday wordings and 8,750 month-day ones.
std::vector<std::string> days() {
  std::vector<std::string> out;
  for (int i = 0; i < 10000; ++i) out.push_back(addDays(kToday, 2 + i % 40));
  return out;
}

void BM_RelativeDay(benchmark::State& state) {
  const auto all = days();
  for (auto _ : state) {
    for (const auto& day : all) benchmark::DoNotOptimize(ProactiveEngine::relativeDay(day, kToday));
  }
}
BENCHMARK(BM_RelativeDay)->Unit(benchmark::kMillisecond);

// The same pattern each day would get ("EEEE" within the week, else "MMM d"), from two
// formatters built once.
void BM_RelativeDay_Baseline_CachedFormat(benchmark::State& state) {
  const auto all = days();
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat weekday(icu::UnicodeString("EEEE"), icu::Locale::getDefault(), status);
  icu::SimpleDateFormat monthDay(icu::UnicodeString("MMM d"), icu::Locale::getDefault(), status);
  // The formatter takes ownership of the zone, so nothing deletes it here.
  weekday.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  monthDay.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  for (auto _ : state) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto midnight = *ProactiveEngine::isoDay(all[i]);
      // ICU's UDate counts milliseconds since the epoch.
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(midnight.time_since_epoch());
      // Both strings are new for each day because format and toUTF8String append. The choice of
      // formatter recomputes the offset from i, so it must follow the formula in days().
      icu::UnicodeString out;
      (2 + i % 40 <= 6 ? weekday : monthDay).format(static_cast<UDate>(ms.count()), out);
      std::string utf8;
      benchmark::DoNotOptimize(out.toUTF8String(utf8));
    }
  }
}
BENCHMARK(BM_RelativeDay_Baseline_CachedFormat)->Unit(benchmark::kMillisecond);

std::vector<ObligationSignals> descriptions() {
  static const std::vector<std::string> words = {
      "send",     "the",    "revised", "quote",    "to",     "marta",    "about",
      "pricing",  "review", "deck",    "fix",      "build",  "for",      "board",
      "schedule", "call",   "with",    "team",     "draft",  "proposal", "update",
      "webhook",  "and",    "notes",   "contract", "invoice"};
  // A fixed seed gives the same texts on every run, and both classify benchmarks get equal input.
  std::mt19937 random(7);
  std::vector<ObligationSignals> out;
  for (int i = 0; i < 10000; ++i) {
    const std::size_t length = 50 + random() % 451;
    std::string text;
    while (text.size() < length) text += words[random() % words.size()] + " ";
    // The loop overshoots the length, so the cut can fall inside the last word.
    out.push_back({.description = text.substr(0, length),
                   .direction = "i_owe",
                   .people = {"Marta", "Jonas"}});
  }
  return out;
}

void BM_Classify(benchmark::State& state) {
  const auto all = descriptions();
  for (auto _ : state) {
    for (const auto& signals : all) benchmark::DoNotOptimize(ObligationRouter::classify(signals));
  }
}
BENCHMARK(BM_Classify)->Unit(benchmark::kMillisecond);

void BM_Classify_Baseline_LowerAndTwoSearches(benchmark::State& state) {
  const auto all = descriptions();
  // Static, so compiling the patterns stays out of the timed loop. The lookahead turns down a "to"
  // that leads into a listed verb or determiner: "send the quote to marta" matches, "send the
  // quote to review" does not, though the search goes on to any later "to".
  static const Regex english(
      R"(\b(send|reply|email|write|forward)\b.+?\bto\b\s+(?!(?:prevent|avoid|stop|fix|ensure|keep|unblock|make|get|allow|enable|disable|update|review|confirm|verify|test|check|remove|delete|add|complete|finish|start|begin|run|build|ship|land|merge|deploy|the|a|an|all|any|my|our|your|its|be|have|do)\b)\p{L}{2,})");
  static const Regex spanish(
      R"(\b(enviar|contestar|responder|mandar|escribir)\b.+\b(a|para)\b\s+\p{L}{2,})");
  for (auto _ : state) {
    for (const auto& signals : all) {
      // The patterns spell their words in lower case, hence the lowering first.
      const std::string lowered = text::toLower(signals.description);
      // The Spanish search runs only when the English one finds nothing, so a description costs
      // one search or two.
      benchmark::DoNotOptimize(english.search(lowered) || spanish.search(lowered));
    }
  }
}
BENCHMARK(BM_Classify_Baseline_LowerAndTwoSearches)->Unit(benchmark::kMillisecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("obligations: partition", "BM_Partition", "BM_Partition_Baseline_MapAndLookups");
// The benchmarks are named by strings here, so renaming a function means changing its string too.
LUMO_BENCH_PAIR("obligations: scan", "BM_Scan", "BM_Scan_Baseline_BuildAndSortNudges");
LUMO_BENCH_PAIR("obligations: relative day wording", "BM_RelativeDay",
                "BM_RelativeDay_Baseline_CachedFormat");
LUMO_BENCH_PAIR("obligations: classify", "BM_Classify", "BM_Classify_Baseline_LowerAndTwoSearches");

}  // namespace
}  // namespace lumo
