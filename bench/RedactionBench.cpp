// The redactor over 100 KB of ordinary text: prose with a few addresses, and one long
// run of dotted words (package names) that a plain mail pattern scans quadratically.
// Each beside a raw baseline in the same run: the same thirteen patterns found by a bare
// ICU matcher, with no time limit, no offset mapping and no masking.
#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include "bench/BenchPairs.hpp"

#include <memory>
#include <string>
#include <vector>

#include "kit/guards/Redactor.hpp"

namespace {

constexpr std::size_t kBytes = 100 * 1024;

std::string repeatTo(const std::string& piece) {
  std::string out;
  while (out.size() < kBytes) out += piece;
  return out;
}

const std::string& prose() {
  static const std::string text = repeatTo(
      "Met Dana on Tuesday about the Q3 plan and the hiring roadmap; she will send the revised "
      "budget to finance@example.com before the review, and we agreed on next steps.\n");
  return text;
}

const std::string& dottedRun() {
  static const std::string text = repeatTo("org.example.service.impl.");
  return text;
}

void redact(benchmark::State& state, const std::string& text) {
  for (auto _ : state) benchmark::DoNotOptimize(lumo::Redactor::shared().redact(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The redactor's thirteen patterns, as the redactor runs them.
const std::vector<std::unique_ptr<icu::RegexPattern>>& rawPatterns() {
  static const auto patterns = [] {
    const char* table[] = {
        R"(-----BEGIN[ A-Z]*PRIVATE KEY-----[\s\S]*?-----END[ A-Z]*PRIVATE KEY-----)",
        R"(sk-[A-Za-z0-9_\-]{16,})",
        R"(\b(?:AKIA|ASIA)[A-Z0-9]{12,}\b)",
        R"(\bgh[pousr]_[A-Za-z0-9]{20,}\b)",
        R"(\bxox[baprs]-[A-Za-z0-9\-]{10,}\b)",
        R"(\bAIza[A-Za-z0-9_\-]{20,}\b)",
        R"(\beyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{6,}\.[A-Za-z0-9_\-]{6,}\b)",
        R"((?i)(?:authorization|bearer)\s*+:?\s*+[A-Za-z0-9._\-]{16,})",
        R"((?i)\b(?:password|passwd|secret|api[_\-]?key|token)\s*[:=]\s*\S{6,})",
        R"(\b\d{4}[ \-]?\d{4}[ \-]?\d{4}[ \-]?\d{1,7}\b)",
        R"(\b\d{3}-\d{2}-\d{4}\b)",
        R"((?:(?<![A-Za-z0-9._%+\-])|\G)(?>\b|[.%+\-]++\b|[A-Za-z0-9_]++\b)[A-Za-z0-9._%+\-]++@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)",
        R"(\b[0-9a-fA-F]{32,}\b)",
    };
    std::vector<std::unique_ptr<icu::RegexPattern>> out;
    for (const char* p : table) {
      UErrorCode status = U_ZERO_ERROR;
      UParseError error;
      out.emplace_back(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(p),
                                                  UREGEX_CASE_INSENSITIVE, error, status));
    }
    return out;
  }();
  return patterns;
}

void rawScan(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    // The conversion is part of the work: the redactor gets UTF-8 too.
    const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(text);
    int found = 0;
    for (const auto& pattern : rawPatterns()) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(subject, status));
      while (m->find(status)) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RedactProse100KB(benchmark::State& state) { redact(state, prose()); }
BENCHMARK(BM_RedactProse100KB)->Unit(benchmark::kMillisecond);

void BM_RawRuleScanProse100KB(benchmark::State& state) { rawScan(state, prose()); }
BENCHMARK(BM_RawRuleScanProse100KB)->Unit(benchmark::kMillisecond);

void BM_RedactDottedRun100KB(benchmark::State& state) { redact(state, dottedRun()); }
BENCHMARK(BM_RedactDottedRun100KB)->Unit(benchmark::kMillisecond);

void BM_RawRuleScanDottedRun100KB(benchmark::State& state) { rawScan(state, dottedRun()); }
BENCHMARK(BM_RawRuleScanDottedRun100KB)->Unit(benchmark::kMillisecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("redactor: 100 KB of prose, every rule", "BM_RedactProse100KB",
                "BM_RawRuleScanProse100KB");
LUMO_BENCH_PAIR("redactor: 100 KB of dotted words, every rule", "BM_RedactDottedRun100KB",
                "BM_RawRuleScanDottedRun100KB");

}  // namespace
