// Hot paths of kit/base: cutting observation text to a character budget, lower-casing it,
// redacting a window's text with a regex replace-all, and appending a line to a log. Each beside a
// raw baseline in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unistd.h>
#include "bench/BenchPairs.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/Files.hpp"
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

// Lower-casing a window's text, as the guards and the space resolver do on each sample:
// plain text beyond ASCII (accents, dashes, quotes, CJK, U+FFFC) through the helper's own
// table, the mixed text (Cyrillic, sharp s, combining marks) through ICU after it finds one
// it cannot take; the baseline is ICU's UTF-8 case mapping of the same text alone.
const std::string& plainText() {
  static const std::string text = [] {
    std::string out;
    while (out.size() < 1500)
      out += "R\u00C9SUM\u00C9 \u2014 \u201CCaf\u00E9\u201D notes \u65E5\u672C\uFFFC, 7 items. ";
    return out;
  }();
  return text;
}

void BM_LowerPlainText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lumo::text::toLower(plainText()));
}
BENCHMARK(BM_LowerPlainText);

void BM_LowerMixedText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lumo::text::toLower(mixedText()));
}
BENCHMARK(BM_LowerMixedText);

void rawIcuLower(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), text.size()), sink, nullptr,
                              status);
    benchmark::DoNotOptimize(out);
  }
}

void BM_RawIcuLowerPlainText(benchmark::State& state) { rawIcuLower(state, plainText()); }
BENCHMARK(BM_RawIcuLowerPlainText);

void BM_RawIcuLowerMixedText(benchmark::State& state) { rawIcuLower(state, mixedText()); }
BENCHMARK(BM_RawIcuLowerMixedText);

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

// --- appending a line -------------------------------------------------------------------

// A trace line's size.
const std::string& traceLine() {
  static const std::string line =
      "{\"at\":\"2026-07-01T09:14:03Z\",\"chosen\":\"acme\"," + std::string(300, 'x') + "}";
  return line;
}

std::filesystem::path appendScratch(const char* name) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("lumo-bench-append-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / name;
  std::filesystem::remove(file);
  return file;
}

// appendLine as the trace, the sight log and the ledgers call it: the path's kept appender
// locks, checks the file is still the one its path names, writes and unlocks.
void BM_AppendLine(benchmark::State& state) {
  const auto file = appendScratch("kept.jsonl");
  int appended = 0;
  for (auto _ : state) {
    lumo::appendLine(file, traceLine());
    if (++appended % 20000 == 0) {  // keep the file from growing without end
      state.PauseTiming();
      std::filesystem::remove(file);
      state.ResumeTiming();
    }
  }
  lumo::releaseAppendedFile(file);
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_AppendLine)->MinTime(0.5);

// Baseline: the line and its line feed in one write to a descriptor opened once with
// O_APPEND (no lock, no check of the path, no torn-line care).
void BM_RawAppendLine(benchmark::State& state) {
  const auto file = appendScratch("raw.jsonl");
  lumo::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  int appended = 0;
  for (auto _ : state) {
    std::string bytes;
    bytes.reserve(traceLine().size() + 1);
    bytes.append(traceLine()).append("\n");
    benchmark::DoNotOptimize(::write(fd.get(), bytes.data(), bytes.size()));
    if (++appended % 20000 == 0) {
      state.PauseTiming();
      benchmark::DoNotOptimize(::ftruncate(fd.get(), 0));
      state.ResumeTiming();
    }
  }
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_RawAppendLine)->MinTime(0.5);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("files: append a 350-byte line", "BM_AppendLine", "BM_RawAppendLine");
LUMO_BENCH_PAIR("text: grapheme prefix of 1,500 characters", "BM_GraphemePrefix",
                "BM_RawIcuCharacterPass");
LUMO_BENCH_PAIR("text: truncate with ellipsis", "BM_GraphemeTruncateWithEllipsis",
                "BM_RawIcuCharacterPass");
LUMO_BENCH_PAIR("text: grapheme count", "BM_GraphemeCount", "BM_RawIcuCharacterPass");
LUMO_BENCH_PAIR("text: grapheme prefix, ASCII", "BM_GraphemePrefixAscii", "BM_RawAsciiCopy");
LUMO_BENCH_PAIR("text: grapheme count, ASCII", "BM_GraphemeCountAscii", "BM_RawAsciiCopy");
LUMO_BENCH_PAIR("text: lower-case 1,500 bytes, plain beyond ASCII", "BM_LowerPlainText",
                "BM_RawIcuLowerPlainText");
LUMO_BENCH_PAIR("text: lower-case 1,500 characters, mixed", "BM_LowerMixedText",
                "BM_RawIcuLowerMixedText");
LUMO_BENCH_PAIR("regex: replace all, 10 KB", "BM_RegexReplaceAll", "BM_RawIcuReplaceAll");
LUMO_BENCH_PAIR("regex: replace all with time limit, 10 KB", "BM_RegexTryReplaceAllLimited",
                "BM_RawIcuReplaceAll");

}  // namespace
