// Hot paths of the privacy guards: the live-capture drop decided for every captured
// frame, and the grounding check run between a draft and the keystroke that types it.
// Each beside a raw baseline in the same run.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "kit/guards/LiveCaptureSuppression.hpp"
#include "kit/guards/SuppressGrounding.hpp"
#include "kit/guards/SuppressSealedDomains.hpp"

namespace {

using lumo::LiveCaptureSuppression;
using lumo::SealedSetConfig;
using lumo::SuppressSealedDomains;

// An ordinary frame passes every test, so it pays for the whole sealed set.
const std::string kHost = "docs.example.org";
const std::string kTitle = "Quarterly planning — shared notes for the launch review";
const std::string kApp = "Google Chrome";

void BM_DropReasonKnownDomain(benchmark::State& state) {
  const auto config = SealedSetConfig::defaultOn();
  const std::optional<std::string> host = kHost, title = kTitle;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LiveCaptureSuppression::dropReason(host, kApp, title, true, config));
  }
}
BENCHMARK(BM_DropReasonKnownDomain);

void BM_DropReasonTitleOnly(benchmark::State& state) {
  const auto config = SealedSetConfig::defaultOn();
  const std::optional<std::string> title = kTitle;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        LiveCaptureSuppression::dropReason(std::nullopt, kApp, title, true, config));
  }
}
BENCHMARK(BM_DropReasonTitleOnly);

// Baseline: the same lists as plain substring checks on already lower-cased ASCII.
void BM_RawSubstringChecks(benchmark::State& state) {
  std::vector<std::string> domains, brands;
  for (const auto& [id, list] : SuppressSealedDomains::defaultDomains()) {
    domains.insert(domains.end(), list.begin(), list.end());
  }
  for (const auto& [id, list] : SuppressSealedDomains::titleBrands()) {
    brands.insert(brands.end(), list.begin(), list.end());
  }
  std::string title = kTitle;
  std::transform(title.begin(), title.end(), title.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (auto _ : state) {
    bool hit = false;
    for (const auto& d : domains) {
      hit |= kHost == d || (kHost.size() > d.size() && kHost.ends_with("." + d));
    }
    for (const auto& b : brands) hit |= title.find(b) != std::string::npos;
    for (const char* m : {"incognito", "inprivate", "private browsing"}) {
      hit |= title.find(m) != std::string::npos;
    }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_RawSubstringChecks);

// A 1,500-character reply with a few specifics, and 10 KB of memory lines.
const std::string& draft() {
  static const std::string text = [] {
    const std::string sentence =
        "Hi Dana, following up on the revised Q3 proposal due 2026-07-10 and the $4,200/mo "
        "rate we discussed with Acme Robotics; section 4 of the MSA still applies. ";
    std::string out;
    while (out.size() < 1500) out += sentence;
    return out.substr(0, 1500);
  }();
  return text;
}

const std::vector<std::string>& sources() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    std::size_t bytes = 0;
    for (int i = 0; bytes < 10 * 1024; ++i) {
      out.push_back("- met with the operations team about onboarding batch " + std::to_string(i) +
                    ", pricing at $4,200/mo confirmed, next review on the call");
      bytes += out.back().size() + 1;
    }
    return out;
  }();
  return lines;
}

void BM_GroundingFlags(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumo::SuppressGrounding::flags(draft(), sources()));
  }
}
BENCHMARK(BM_GroundingFlags);

// Baseline: split the same draft and sources into words once.
void BM_RawTokenise(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::string> words;
    auto tokenise = [&](const std::string& s) {
      std::string word;
      for (char c : s) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
          word += c;
        } else if (!word.empty()) {
          words.push_back(std::move(word));
          word.clear();
        }
      }
      if (!word.empty()) words.push_back(std::move(word));
    };
    tokenise(draft());
    for (const auto& line : sources()) tokenise(line);
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_RawTokenise);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("capture drop: known domain", "BM_DropReasonKnownDomain", "BM_RawSubstringChecks");
LUMO_BENCH_PAIR("capture drop: title only", "BM_DropReasonTitleOnly", "BM_RawSubstringChecks");
LUMO_BENCH_PAIR("grounding: flags of a draft", "BM_GroundingFlags", "BM_RawTokenise");

}  // namespace
