// The decision ledgers' hot paths beside raw baselines measured in the same run:
//   hiding decisions for 1,000 commitments against 500 verdicts, reading the ledger once
//                                           vs  reading and parsing the same file once
//   PolicyLedger::suppresses against 1,000 rules
//                                           vs  normalising the 1,000 patterns alone
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <filesystem>
#include <string>

#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace fs = std::filesystem;
using namespace lumo;

namespace {

std::string description(int i) { return "send the renewal quote for account " + std::to_string(i); }

// 500 verdicts over the first 500 of the commitments asked about.
void writeVerdicts(const ResolutionLedger& ledger) {
  Json list = Json::array();
  for (int i = 0; i < 500; ++i) {
    list.push_back(CommitmentResolution{
        Resolutions::key("acme", description(i)),
        i % 3 ? CommitmentResolution::Status::done : CommitmentResolution::Status::snoozed,
        i % 3 ? std::nullopt : std::optional<std::string>("2026-08-01"), "2026-07-01T10:00:00Z"});
  }
  writeFileAtomically(ledger.url(), toPrettyJson(list));
}

void BM_RawReadVerdicts(benchmark::State& state) {
  ScratchFolder scratch;
  ResolutionLedger ledger{Workspace(scratch.root)};
  writeVerdicts(ledger);
  for (auto _ : state) benchmark::DoNotOptimize(parseJson(*readFile(ledger.url())));
}

void BM_HidingFor1000Commitments(benchmark::State& state) {
  ScratchFolder scratch;
  ResolutionLedger ledger{Workspace(scratch.root)};
  writeVerdicts(ledger);
  std::vector<std::string> keys;
  for (int i = 0; i < 1000; ++i) keys.push_back(Resolutions::key("acme", description(i)));
  for (auto _ : state) {
    const auto verdicts = ledger.all();
    const ResolutionIndex index(verdicts);
    int hidden = 0;
    for (const auto& key : keys) hidden += index.isHidden(key, "2026-07-15") ? 1 : 0;
    benchmark::DoNotOptimize(hidden);
  }
}

std::vector<PolicyRule> rules() {
  std::vector<PolicyRule> list;
  for (int i = 0; i < 1000; ++i) {
    list.push_back({i % 2 ? std::optional<std::string>("acme") : std::nullopt,
                    "weekly standup reminder number " + std::to_string(i), "2026-07-01T10:00:00Z"});
  }
  return list;
}

void BM_RawNormalizePatterns(benchmark::State& state) {
  const auto list = rules();
  for (auto _ : state) {
    for (const auto& rule : list)
      benchmark::DoNotOptimize(CommitmentDedup::normalize(rule.pattern));
  }
}

void BM_PolicySuppressesAgainst1000Rules(benchmark::State& state) {
  const auto list = rules();
  for (auto _ : state) {
    // No rule matches, so every rule is tried: the worst case.
    benchmark::DoNotOptimize(
        PolicyLedger::suppresses("send the Q3 invoice to finance", "acme", list));
  }
}

}  // namespace

BENCHMARK(BM_RawReadVerdicts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HidingFor1000Commitments)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawNormalizePatterns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolicySuppressesAgainst1000Rules)->Unit(benchmark::kMicrosecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("ledgers: hiding for 1,000 commitments", "BM_HidingFor1000Commitments",
                "BM_RawReadVerdicts");
LUMO_BENCH_PAIR("ledgers: policy check against 1,000 rules", "BM_PolicySuppressesAgainst1000Rules",
                "BM_RawNormalizePatterns");
