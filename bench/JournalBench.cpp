// The day journal's hot paths — sealing and appending a line, decoding a day cold and
// warm — and the redactor every journaled frame and model request goes through. Each
// beside a raw baseline in the same run: OpenSSL AES-256-GCM with plain POSIX appends that
// close a torn line first, and a single ICU regex pass.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include "bench/RawSeal.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/guards/Redactor.hpp"
#include "kit/perception/DayCache.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace fs = std::filesystem;

namespace {

using lumo::DayJournal;
using lumo::Observation;

// A scratch folder for the whole run, removed at exit.
const fs::path& scratch() {
  static const ScratchFolder folder;
  return folder.root;
}

const lumo::crypto::Bytes& key() {
  static const lumo::crypto::Bytes k(32, 0x5a);
  return k;
}

Observation sampleRun(int i) {
  return {"2026-07-01T09:00:00Z",
          "2026-07-01T09:04:10Z",
          "acme-corp",
          "com.apple.mail",
          "Mail",
          "Re: Q3 renewal — pricing / terms (" + std::to_string(i) + ")",
          "Hi Dana, thanks for the call. I'll send the revised proposal by Friday and loop in "
          "Sam on the security review. Open points: seat count, the SSO add-on and whether the "
          "pilot extends into October.",
          12};
}

// --- raw OpenSSL baseline ---------------------------------------------------------------

// The least an append must do for the same file: a line feed first when the file does not
// end in one (a torn line would swallow the new one), known without reading the last byte
// when the file is still as long as this loop's own last append left it.
void rawAppend(const fs::path& file, const std::string& line) {
  static off_t ownEnd = -1;
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  struct stat st {};
  ::fstat(fd, &st);
  std::string bytes;
  bytes.reserve(line.size() + 2);
  char last = '\n';
  if (st.st_size > 0 && st.st_size != ownEnd && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
      last != '\n')
    bytes += '\n';
  bytes.append(line).append("\n");
  benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
  ownEnd = st.st_size + static_cast<off_t>(bytes.size());
  ::close(fd);
}

// --- append -----------------------------------------------------------------------------

void BM_AppendSealedLine(benchmark::State& state) {
  const fs::path dir = scratch() / "append";
  const DayJournal journal(dir, std::make_shared<lumo::EncryptedJournalCodec>(key()));
  const Observation run = sampleRun(1);
  int appended = 0;
  for (auto _ : state) {
    journal.append(run, "2026-07-01");
    if (++appended % 20000 == 0) {  // keep the file from growing without end
      state.PauseTiming();
      fs::remove(journal.url("2026-07-01"));
      state.ResumeTiming();
    }
  }
}
// Half a second each whatever the run asks: one append is a few microseconds of system
// calls, and a short window catches the machine's other work unevenly between the pair.
BENCHMARK(BM_AppendSealedLine)->MinTime(0.5);

void BM_RawSealAndAppend(benchmark::State& state) {
  const fs::path dir = scratch() / "raw-append";
  fs::create_directories(dir);
  const fs::path file = dir / "2026-07-01.jsonl";
  const Observation run = sampleRun(1);
  int appended = 0;
  for (auto _ : state) {
    // The line is built inside the loop, as the journal's append builds it.
    rawAppend(file, rawSeal(run.toJournalJson(), key()));
    if (++appended % 20000 == 0) {
      state.PauseTiming();
      fs::remove(file);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_RawSealAndAppend)->MinTime(0.5);

// --- reading a day ----------------------------------------------------------------------

const DayJournal& dayOf(int lines) {
  static std::map<int, std::unique_ptr<DayJournal>> journals;
  auto& journal = journals[lines];
  if (!journal) {
    journal = std::make_unique<DayJournal>(scratch() / ("day-" + std::to_string(lines)),
                                           std::make_shared<lumo::EncryptedJournalCodec>(key()));
    for (int i = 0; i < lines; ++i) journal->append(sampleRun(i), "2026-07-01");
  }
  return *journal;
}

void BM_DayCold(benchmark::State& state) {
  const auto& journal = dayOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DayJournal::clearDayCache();
    benchmark::DoNotOptimize(journal.day("2026-07-01"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DayCold)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RawDecryptAndParse(benchmark::State& state) {
  const auto& journal = dayOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ifstream in(journal.url("2026-07-01"), std::ios::binary);
    std::vector<nlohmann::json> parsed;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) parsed.push_back(nlohmann::json::parse(rawOpen(line, key())));
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawDecryptAndParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DayWarm(benchmark::State& state) {
  const auto& journal = dayOf(static_cast<int>(state.range(0)));
  journal.sharedDay("2026-07-01");
  for (auto _ : state) benchmark::DoNotOptimize(journal.sharedDay("2026-07-01"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DayWarm)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Baseline: looking the day file's stamp up, the least a warm read must do.
void BM_RawStatOfDay(benchmark::State& state) {
  const auto& journal = dayOf(static_cast<int>(state.range(0)));
  const fs::path file = journal.url("2026-07-01");
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(lumo::DayFileStamp::of(fd));
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawStatOfDay)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

std::int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = 0;
  std::int64_t resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// A year of busy days (5,000 lines each), built once: every day is a hard link to one
// file, so the disk holds one day while the journal reads 365.
const DayJournal& busyYear(std::vector<std::string>& days) {
  static std::vector<std::string> keys;
  static const DayJournal journal = [] {
    const fs::path dir = scratch() / "year";
    const DayJournal built(dir, std::make_shared<lumo::EncryptedJournalCodec>(key()));
    for (int i = 0; i < 5000; ++i) built.append(sampleRun(i), "2025-01-01");
    for (int d = 0; d < 365; ++d) {
      char day[16];
      std::snprintf(day, sizeof day, "2025-%02d-%02d", 1 + d / 31, 1 + d % 31);
      keys.emplace_back(day);
      if (d > 0) fs::create_hard_link(built.url(keys.front()), built.url(day));
    }
    return built;
  }();
  days = keys;
  return journal;
}

// Reads a year of busy days once each: the cache keeps a bounded number of bytes of them.
void BM_ReadAYearOfDays(benchmark::State& state) {
  std::vector<std::string> days;
  const DayJournal& journal = busyYear(days);
  for (auto _ : state) {
    DayJournal::clearDayCache();
    for (const auto& day : days) benchmark::DoNotOptimize(journal.sharedDay(day));
  }
  state.counters["cachedDays"] = static_cast<double>(lumo::DayCache::shared().size());
  state.counters["cachedMB"] = static_cast<double>(lumo::DayCache::shared().bytes()) / (1 << 20);
  state.counters["residentMB"] = static_cast<double>(residentBytes()) / (1 << 20);
  state.counters["daysRead"] = static_cast<double>(days.size());
}
BENCHMARK(BM_ReadAYearOfDays)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- redaction --------------------------------------------------------------------------

std::string ordinaryText(std::size_t bytes) {
  const std::string paragraph =
      "Thanks for the update on the rollout. I'll review the draft contract tonight and send "
      "comments to dana@example.com before the 3pm sync; the invoice total was 4,250.00 and "
      "the ticket is OPS-1182. Let's keep the pilot scope as agreed on 2026-07-01.\n";
  std::string out;
  while (out.size() < bytes) out += paragraph;
  out.resize(bytes);
  return out;
}

std::string hostileText(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += "-----BEGIN RSA PRIVATE KEY----- ";
  out.resize(bytes);
  return out;
}

void BM_Redact(benchmark::State& state, std::string text) {
  for (auto _ : state) benchmark::DoNotOptimize(lumo::Redactor::shared().redact(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_Redact, ordinary_1_5KB, ordinaryText(1500));
BENCHMARK_CAPTURE(BM_Redact, ordinary_100KB, ordinaryText(100 * 1024))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Redact, hostile_100KB, hostileText(100 * 1024))->Unit(benchmark::kMillisecond);

// Baseline: one raw ICU pass of the e-mail rule over the same text.
void BM_RawIcuPass(benchmark::State& state, std::string text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
      R"(\b[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)", UREGEX_CASE_INSENSITIVE, status));
  const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(text);
  for (auto _ : state) {
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
    int found = 0;
    while (matcher->find(status)) ++found;
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(BM_RawIcuPass, ordinary_1_5KB, ordinaryText(1500));
BENCHMARK_CAPTURE(BM_RawIcuPass, ordinary_100KB, ordinaryText(100 * 1024))
    ->Unit(benchmark::kMillisecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("journal: append a sealed line", "BM_AppendSealedLine/min_time:0.500",
                "BM_RawSealAndAppend/min_time:0.500");
LUMO_BENCH_PAIR("journal: read a day cold, 1,000 lines", "BM_DayCold/1000",
                "BM_RawDecryptAndParse/1000");
LUMO_BENCH_PAIR("journal: read a day cold, 10,000 lines", "BM_DayCold/10000",
                "BM_RawDecryptAndParse/10000");
LUMO_BENCH_PAIR("journal: read a day warm, 1,000 lines", "BM_DayWarm/1000", "BM_RawStatOfDay/1000");
LUMO_BENCH_PAIR("journal: read a day warm, 100,000 lines", "BM_DayWarm/100000",
                "BM_RawStatOfDay/100000");
LUMO_BENCH_PAIR("redactor: 1.5 KB of prose", "BM_Redact/ordinary_1_5KB",
                "BM_RawIcuPass/ordinary_1_5KB");
LUMO_BENCH_PAIR("redactor: 100 KB of prose", "BM_Redact/ordinary_100KB",
                "BM_RawIcuPass/ordinary_100KB");

}  // namespace
