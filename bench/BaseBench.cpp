// Hot paths of kit/base: cutting observation text to a character budget, and redacting
// a window's text with a regex replace-all. Each beside a raw baseline in the same run.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include "bench/BenchPairs.hpp"

#include <memory>
#include <string>
#include <vector>

#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"

namespace {

// 1,500 characters mixing ASCII, accents (precomposed and combining), CJK, emoji ZWJ
// sequences and flags: what a window's text looks like.
const std::string& mixedText() {
  static const std::string text = [] {
    const std::vector<std::string> pieces = {"a",
                                             "b",
                                             " ",
                                             "\u00E9",
                                             "e\u0301",
                                             "\u65E5",
                                             "\u672C",
                                             "\U0001F469\u200D\U0001F469\u200D\U0001F467",
                                             "\U0001F1EB\U0001F1F7",
                                             "7",
                                             ".",
                                             "\u00DF",
                                             "\u0416",
                                             "\U0001F44D\U0001F3FD",
                                             "q",
                                             " "};
    std::string out;
    for (std::size_t i = 0; i < 1500; ++i) out += pieces[(i * 7) % pieces.size()];
    return out;
  }();
  return text;
}

constexpr std::size_t kKeep = 1000;

void BM_GraphemePrefix(benchmark::State& state) {
  const std::string& text = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(lumo::text::prefix(text, kKeep));
}
BENCHMARK(BM_GraphemePrefix);

void BM_GraphemeTruncateWithEllipsis(benchmark::State& state) {
  const std::string& text = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(lumo::text::truncate(text, kKeep, "\u2026"));
}
BENCHMARK(BM_GraphemeTruncateWithEllipsis);

void BM_GraphemeCount(benchmark::State& state) {
  const std::string& text = mixedText();
  for (auto _ : state) benchmark::DoNotOptimize(lumo::text::characterCount(text));
}
BENCHMARK(BM_GraphemeCount);

// Baseline: one ICU character-iterator pass over the same UTF-8 text, the iterator and
// the UText made once outside the loop (the least that finds where characters end).
void BM_RawIcuCharacterPass(benchmark::State& state) {
  const std::string& text = mixedText();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  UText utext = UTEXT_INITIALIZER;
  utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
  it->setText(&utext, status);
  if (U_FAILURE(status)) state.SkipWithError(u_errorName(status));
  for (auto _ : state) {
    std::size_t count = 0;
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++count;
    benchmark::DoNotOptimize(count);
  }
  utext_close(&utext);
}
BENCHMARK(BM_RawIcuCharacterPass);

// The same three paths over ASCII text: no break iterator at all.
const std::string& asciiText() {
  static const std::string text = [] {
    std::string out;
    while (out.size() < 1500) out += "Quarterly planning notes for the launch review, 7 items. ";
    return out.substr(0, 1500);
  }();
  return text;
}

void BM_GraphemePrefixAscii(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lumo::text::prefix(asciiText(), kKeep));
}
BENCHMARK(BM_GraphemePrefixAscii);

void BM_GraphemeCountAscii(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lumo::text::characterCount(asciiText()));
}
BENCHMARK(BM_GraphemeCountAscii);

// Baseline for ASCII: the copy a prefix makes (a count or a cut needs at least one look at
// every byte, which the copy also takes).
void BM_RawAsciiCopy(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(asciiText().substr(0, kKeep));
}
BENCHMARK(BM_RawAsciiCopy);

// About 10 KB of prose with phone numbers and e-mail addresses to redact.
const std::string& redactionText() {
  static const std::string text = [] {
    std::string out;
    for (int i = 0; out.size() < 10 * 1024; ++i) {
      out += "Call M\u00FCller at 555-" + std::to_string(1000 + i % 9000) + " or write to ann" +
             std::to_string(i) + "@example.org about the r\u00E9sum\u00E9. ";
    }
    return out;
  }();
  return text;
}

const char* const kPattern = "\\b\\d{3}-\\d{4}\\b|[\\w.]+@[\\w.]+";

void BM_RegexReplaceAll(benchmark::State& state) {
  const lumo::Regex re(kPattern);
  const std::string& text = redactionText();
  for (auto _ : state) benchmark::DoNotOptimize(re.replaceAll(text, "[REDACTED]"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RegexReplaceAll);

void BM_RegexTryReplaceAllLimited(benchmark::State& state) {
  const lumo::Regex re(kPattern);
  const std::string& text = redactionText();
  for (auto _ : state) {
    benchmark::DoNotOptimize(re.tryReplaceAll(text, "[REDACTED]", lumo::kUntrustedRegexLimitMs));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RegexTryReplaceAllLimited);

// Baseline: ICU alone, pattern, matcher and UTF-16 text built once outside the loop.
void BM_RawIcuReplaceAll(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(kPattern), 0, where, status));
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(redactionText());
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  const icu::UnicodeString with = icu::UnicodeString::fromUTF8("[REDACTED]");
  if (U_FAILURE(status)) state.SkipWithError(u_errorName(status));
  for (auto _ : state) benchmark::DoNotOptimize(matcher->replaceAll(with, status));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * redactionText().size()));
}
BENCHMARK(BM_RawIcuReplaceAll);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("text: grapheme prefix of 1,500 characters", "BM_GraphemePrefix",
                "BM_RawIcuCharacterPass");
LUMO_BENCH_PAIR("text: truncate with ellipsis", "BM_GraphemeTruncateWithEllipsis",
                "BM_RawIcuCharacterPass");
LUMO_BENCH_PAIR("text: grapheme count", "BM_GraphemeCount", "BM_RawIcuCharacterPass");
LUMO_BENCH_PAIR("text: grapheme prefix, ASCII", "BM_GraphemePrefixAscii", "BM_RawAsciiCopy");
LUMO_BENCH_PAIR("text: grapheme count, ASCII", "BM_GraphemeCountAscii", "BM_RawAsciiCopy");
LUMO_BENCH_PAIR("regex: replace all, 10 KB", "BM_RegexReplaceAll", "BM_RawIcuReplaceAll");
LUMO_BENCH_PAIR("regex: replace all with time limit, 10 KB", "BM_RegexTryReplaceAllLimited",
                "BM_RawIcuReplaceAll");

}  // namespace
