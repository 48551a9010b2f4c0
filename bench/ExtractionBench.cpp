// Hot paths of space resolution and extraction, each beside a raw baseline:
//   resolving a frame (signals cached, folders watched) vs reading every signals file,
//   stat-ing them, and scoring from memory;
//   de-duplicating 50 candidates against 10,000 known vs normalising the known once;
//   staging 50 candidates into a queue of 10,000 vs the de-duplication index alone;
//   normalising a description full of unclosed "(due" vs lower-casing it and finding its words;
//   the injection neutralizer vs the same 30 patterns run straight through ICU.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <sys/stat.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>
#include "bench/ScratchFolder.hpp"
#include "kit/base/Text.hpp"
#include "kit/extraction/Staging.hpp"
#include "kit/guards/InjectionNeutralizer.hpp"
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/spaces/SignalsCache.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/spaces/SpaceResolver.hpp"

namespace lumo {
namespace {

// A workspace of `n` spaces, each with a SPACE.md and a signals.json, built once per
// size and left to age past the cache's settle window.
class SpacesFixture {
 public:
  static SpacesFixture& forSize(int n) {
    static std::map<int, std::unique_ptr<SpacesFixture>> fixtures;
    auto& slot = fixtures[n];
    if (!slot) slot = std::make_unique<SpacesFixture>(n);
    return *slot;
  }
  explicit SpacesFixture(int n) : n_(n), workspace_(scratch_.root) {
    const SignalsStore store(workspace_);
    for (int i = 0; i < n; ++i) {
      const std::string id = "client-" + std::to_string(i);
      workspace_.ensureSpace(id, "Client " + std::to_string(i), "client", CloudPolicy::redacted);
      store.save(
          SpaceSignals{id,
                       {"client" + std::to_string(i) + ".com"},
                       {"Client " + std::to_string(i), "Project " + std::to_string(i)},
                       {"/home/op/clients/client-" + std::to_string(i) + "*"},
                       {"owner" + std::to_string(i) + "@client" + std::to_string(i) + ".com"},
                       1.0});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  const Workspace& workspace() const { return workspace_; }
  int size() const { return n_; }

 private:
  ScratchFolder scratch_;
  int n_;
  Workspace workspace_;
};

SignalFrame benchFrame(int n) {
  return SignalFrame{"org.mozilla.firefox",
                     "Firefox",
                     "Project " + std::to_string(n / 2) + " roadmap — Firefox",
                     "client" + std::to_string(n / 2) + ".com",
                     std::nullopt,
                     std::string(1200, 'w') + " owner3@client3.com"};
}

void BM_ResolveFrameCached(benchmark::State& state) {
  const auto& fixture = SpacesFixture::forSize(static_cast<int>(state.range(0)));
  SignalsCache cache(fixture.workspace());
  cache.all();
  const auto frame = benchFrame(fixture.size());
  for (auto _ : state) {
    auto decision =
        SpaceResolver::resolve(frame, *cache.snapshot(), SwitchDecision::coldStart(),
                               PerceptionPolicy::defaultPolicy(), ResolverConfig::defaultConfig());
    benchmark::DoNotOptimize(decision);
  }
  state.counters["fileReads"] = static_cast<double>(cache.fileReads());
  state.counters["fileChecks"] = static_cast<double>(cache.checks());
}

// Baseline: what every frame would cost reading every signals file.
void BM_ResolveFrameFromDisk(benchmark::State& state) {
  const auto& fixture = SpacesFixture::forSize(static_cast<int>(state.range(0)));
  const SignalsStore store(fixture.workspace());
  const auto frame = benchFrame(fixture.size());
  for (auto _ : state) {
    auto decision =
        SpaceResolver::resolve(frame, store.all(), SwitchDecision::coldStart(),
                               PerceptionPolicy::defaultPolicy(), ResolverConfig::defaultConfig());
    benchmark::DoNotOptimize(decision);
  }
}

// Baseline: the raw stat() calls any freshness check needs (the folder, then SPACE.md and
// signals.json of each space).
void BM_RawStatOfSignalsFiles(benchmark::State& state) {
  const auto& fixture = SpacesFixture::forSize(static_cast<int>(state.range(0)));
  std::vector<std::string> paths = {fixture.workspace().spacesDir().string()};
  for (int i = 0; i < fixture.size(); ++i) {
    const auto dir = fixture.workspace().spaceDir("client-" + std::to_string(i));
    paths.push_back((dir / "SPACE.md").string());
    paths.push_back((dir / "signals.json").string());
  }
  for (auto _ : state) {
    struct stat st {};
    for (const auto& p : paths) benchmark::DoNotOptimize(::stat(p.c_str(), &st));
  }
}

// Baseline: scoring alone, signals already in memory.
void BM_ResolveFrameInMemory(benchmark::State& state) {
  const auto& fixture = SpacesFixture::forSize(static_cast<int>(state.range(0)));
  const auto signals = SignalsStore(fixture.workspace()).all();
  const auto frame = benchFrame(fixture.size());
  for (auto _ : state) {
    auto decision =
        SpaceResolver::resolve(frame, signals, SwitchDecision::coldStart(),
                               PerceptionPolicy::defaultPolicy(), ResolverConfig::defaultConfig());
    benchmark::DoNotOptimize(decision);
  }
}

BENCHMARK(BM_ResolveFrameCached)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveFrameFromDisk)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawStatOfSignalsFiles)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveFrameInMemory)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// --- De-duplication -------------------------------------------------------------------

std::vector<StoredCommitment> commitments(int count, unsigned seed) {
  static const char* verbs[] = {"Send",  "Review", "Prepare",  "Call",
                                "Email", "Draft",  "Schedule", "Fix"};
  static const char* objects[] = {"invoice", "deck",    "proposal", "contract", "budget",
                                  "roadmap", "report",  "slides",   "brief",    "estimate",
                                  "agenda",  "minutes", "mockups",  "plan"};
  static const char* people[] = {"Ana", "Bo",  "Chen", "Dara", "Eli",
                                 "Fay", "Gus", "Hana", "Ivo",  "Jun"};
  std::mt19937 rng(seed);
  std::vector<StoredCommitment> out;
  for (int i = 0; i < count; ++i) {
    StoredCommitment c;
    c.description = std::string(verbs[rng() % 8]) + " the " + objects[rng() % 14] + " to " +
                    people[rng() % 10] + " for project " + std::to_string(rng() % 5000) +
                    " by Friday (due 2026-07-03)";
    c.direction = rng() % 2 ? "i_owe" : "they_owe";
    c.sourceFile = "bench";
    out.push_back(std::move(c));
  }
  return out;
}

void BM_DedupBatchAgainstKnown(benchmark::State& state) {
  const auto known = commitments(static_cast<int>(state.range(0)), 1);
  const auto candidates = commitments(50, 2);
  for (auto _ : state) {
    CommitmentDedup::Index index(known);
    int fresh = 0;
    for (const auto& c : candidates) {
      if (index.classify(c).isNew()) {
        index.add(c);
        ++fresh;
      }
    }
    benchmark::DoNotOptimize(fresh);
  }
}

// Baseline: normalising every known description once, the floor of any batch.
void BM_NormalizeKnownOnce(benchmark::State& state) {
  const auto known = commitments(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) {
    for (const auto& c : known) benchmark::DoNotOptimize(CommitmentDedup::normalize(c.description));
  }
}

BENCHMARK(BM_DedupBatchAgainstKnown)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizeKnownOnce)->Arg(10000)->Unit(benchmark::kMillisecond);

// Staging 50 candidates into a review queue of `n`: read the queue under its lock,
// de-duplicate against it, write it back. The queue is put back before each round.
void BM_StageIntoQueue(benchmark::State& state) {
  const ScratchFolder scratch;
  const Workspace workspace(scratch.root);
  const PendingStore pending(workspace, std::make_shared<FileMemoryStore>(workspace));
  pending.stage("acme", commitments(static_cast<int>(state.range(0)), 1));
  const auto queue = workspace.spaceDir("acme") / "pending.json";
  const auto saved = queue.parent_path() / "saved.json";
  std::filesystem::copy_file(queue, saved);
  const auto candidates = commitments(50, 2);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(saved, queue, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    benchmark::DoNotOptimize(stageProposals(pending, "acme", candidates));
  }
}
BENCHMARK(BM_StageIntoQueue)->Arg(10000)->Unit(benchmark::kMillisecond);

// A description of `bytes` holding many "(due" that never close: each one must not
// rescan the rest of the text.
std::string unclosedDue(std::size_t bytes) {
  std::string out = "Send the deck ";
  while (out.size() < bytes) out += "(due friday ";
  return out;
}

void BM_NormalizeUnclosedDue(benchmark::State& state) {
  const std::string text = unclosedDue(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(CommitmentDedup::normalize(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Baseline: what any word-set normaliser must do with the same libraries, lower-case the
// text and find its words (runs of [a-z0-9_]), listed as views. Lower-casing alone is less
// than the path must do: it never looks at where a word ends.
void BM_LowerCaseAndSplit(benchmark::State& state) {
  const std::string text = unclosedDue(static_cast<std::size_t>(state.range(0)));
  std::vector<std::string_view> words;
  for (auto _ : state) {
    const std::string lowered = text::toLower(text);
    words.clear();
    const auto isWord = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (std::size_t i = 0; i < lowered.size();) {
      if (!isWord(lowered[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < lowered.size() && isWord(lowered[end])) ++end;
      words.emplace_back(lowered.data() + i, end - i);
      i = end;
    }
    benchmark::DoNotOptimize(words.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_NormalizeUnclosedDue)->Arg(1500)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LowerCaseAndSplit)->Arg(1500)->Arg(100000)->Unit(benchmark::kMicrosecond);

// --- Injection neutralizer -------------------------------------------------------------

std::string ordinaryText(std::size_t bytes) {
  const std::string paragraph =
      "Hi Ana, thanks for the call this morning. Our rate stays at $4,000/month for the Q3 "
      "retainer, and I "
      "will send the revised invoice to accounting by Friday. Bo mentioned the café opening "
      "slipped to "
      "July 18, so let's move the launch review. Attached are the minutes and the updated "
      "roadmap. ";
  std::string out;
  while (out.size() < bytes) out += paragraph;
  out.resize(bytes);
  return out;
}

void BM_Neutralize(benchmark::State& state) {
  const std::string text = ordinaryText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(InjectionNeutralizer::neutralize(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Baseline: the same 30 patterns compiled once and run straight through ICU over text
// already in UTF-16 (no normalising, no conversions, no time limit).
void BM_RawIcuPatterns(benchmark::State& state) {
  const std::string text = ordinaryText(static_cast<std::size_t>(state.range(0)));
  std::vector<std::unique_ptr<icu::RegexPattern>> patterns;
  for (const auto& rule : SuppressPatterns::all()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse;
    patterns.emplace_back(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(rule.regex.pattern()),
                                   UREGEX_CASE_INSENSITIVE, parse, status));
  }
  const auto utf16 = icu::UnicodeString::fromUTF8(text);
  for (auto _ : state) {
    int found = 0;
    for (const auto& p : patterns) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::RegexMatcher> m(p->matcher(utf16, status));
      while (m->find()) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_Neutralize)->Arg(1500)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawIcuPatterns)->Arg(1500)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("spaces: resolve a frame, 10 spaces", "BM_ResolveFrameCached/10",
                "BM_ResolveFrameInMemory/10");
LUMO_BENCH_PAIR("spaces: resolve a frame, 100 spaces", "BM_ResolveFrameCached/100",
                "BM_ResolveFrameInMemory/100");
LUMO_BENCH_PAIR("spaces: resolve a frame, 1,000 spaces", "BM_ResolveFrameCached/1000",
                "BM_ResolveFrameInMemory/1000");
LUMO_BENCH_PAIR("dedup: 50 candidates vs 10,000 known", "BM_DedupBatchAgainstKnown/10000",
                "BM_NormalizeKnownOnce/10000");
// Staging has no pair: the dedup it was set against is a part of staging itself.
LUMO_BENCH_PAIR("dedup: normalise 1.5 KB of unclosed (due", "BM_NormalizeUnclosedDue/1500",
                "BM_LowerCaseAndSplit/1500");
LUMO_BENCH_PAIR("dedup: normalise 100 KB of unclosed (due", "BM_NormalizeUnclosedDue/100000",
                "BM_LowerCaseAndSplit/100000");
LUMO_BENCH_PAIR("neutralizer: 1.5 KB", "BM_Neutralize/1500", "BM_RawIcuPatterns/1500");
LUMO_BENCH_PAIR("neutralizer: 100 KB", "BM_Neutralize/100000", "BM_RawIcuPatterns/100000");

}  // namespace
}  // namespace lumo
