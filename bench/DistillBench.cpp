// The daily pass and the review list: the digest of a busy encrypted day, trace expiry,
// log rotation and the listing of every staged proposal. Each beside the raw work it
// cannot avoid, in the same run: decrypt and parse the same lines; read, split, parse
// and atomically write the trace; read and atomically write half a log; read and parse
// every pending file. The batch run itself talks to a local server answering at once,
// beside the decrypt and parse of its day; its block cut beside a grapheme walk and
// lower-casing of the same texts.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/extraction/Consolidation.hpp"
#include "kit/extraction/ContentDistiller.hpp"
#include "kit/extraction/DistillRunner.hpp"
#include "kit/extraction/ProposalReview.hpp"
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace fs = std::filesystem;

namespace {

using lumo::Consolidation;
using lumo::DayJournal;
using lumo::Observation;
using lumo::Workspace;

// One folder for all the benchmarks here; each works in a sub-folder of its own (`digest`,
// `batch`, `trace`, `raw-trace` and so on), so none overwrites another's input.
const fs::path& scratch() {
  static const ScratchFolder folder;
  return folder.root;
}

// Journals are written and read back through this one instance. The key is fixed, and a reader
// with another key could not open the lines.
const std::shared_ptr<const lumo::JournalCodec>& codec() {
  static const std::shared_ptr<const lumo::JournalCodec> c =
      std::make_shared<lumo::EncryptedJournalCodec>(lumo::crypto::Bytes(32, 0x5a));
  return c;
}

// The raw work beside a journal read: every line of a day's file decrypted and parsed.
std::vector<nlohmann::json> decryptAndParse(const fs::path& file) {
  // A file that cannot be opened gives an empty result, not an error: the loop below simply never
  // runs.
  std::ifstream in(file, std::ios::binary);
  std::vector<nlohmann::json> parsed;
  for (std::string line; std::getline(in, line);) {
    // Each line is sealed on its own, so it is decoded before it is parsed. Empty lines are
    // skipped, and a line that is not valid JSON throws.
    if (!line.empty()) parsed.push_back(nlohmann::json::parse(codec()->decode(line)));
  }
  return parsed;
}

// Every seventh run has no space: run 14 has none, run 15 belongs to `space-3`. The text is the
// same 1,500 bytes in every run; only the title carries the number.
Observation run(int i) {
  return {"2026-07-01T09:00:00Z",
          "2026-07-01T09:04:10Z",
          i % 7 == 0 ? std::nullopt : std::optional<std::string>("space-" + std::to_string(i % 12)),
          "org.mozilla.thunderbird",
          i % 3 == 0 ? "Thunderbird" : "Firefox",
          "Re: Q3 renewal (" + std::to_string(i) + ")",
          std::string(1500, 'x'),
          3};
}

// A workspace whose journal holds one busy day, sealed with the encrypting codec.
const Workspace& busyDay() {
  // Built on the first call and kept, so repeated entries into a benchmark don't append the 5,000
  // runs again.
  static const Workspace workspace = [] {
    Workspace w(scratch() / "digest");
    const DayJournal journal(w, codec());
    for (int i = 0; i < 5000; ++i) journal.append(run(i), "2026-07-01");
    return w;
  }();
  return workspace;
}

void BM_DailyDigest(benchmark::State& state) {
  const auto& workspace = busyDay();
  // The digest is handed only a workspace and a day, so the codec that sealed the journal has to
  // be set as the default beforehand.
  DayJournal::setDefaultCodec(codec());
  for (auto _ : state) {
    // Without this, later passes could be served from the day cache and would skip the decrypting
    // that the raw side does every time. The clearing itself is inside the measured time.
    DayJournal::clearDayCache();
    benchmark::DoNotOptimize(Consolidation::dailyDigest(workspace, "2026-07-01"));
  }
}
BENCHMARK(BM_DailyDigest)->Unit(benchmark::kMillisecond);

void BM_RawDecryptAndParseDay(benchmark::State& state) {
  const auto& workspace = busyDay();
  // The path comes from the journal itself, so both sides of the pair read the same file.
  const fs::path file = DayJournal(workspace, codec()).url("2026-07-01");
  for (auto _ : state) benchmark::DoNotOptimize(decryptAndParse(file));
}
BENCHMARK(BM_RawDecryptAndParseDay)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("daily digest of 5,000 sealed runs", "BM_DailyDigest", "BM_RawDecryptAndParseDay");

// Runs of one day that differ in text, so the batch cuts its full twenty blocks.
Observation variedRun(int i) {
  Observation o = run(i);
  // Overrides the missing space of every seventh run: here run 14 belongs to `space-2`, and every
  // run has a space.
  o.space = "space-" + std::to_string(i % 12);
  std::string text = "Run " + std::to_string(i) + ": the Q3 renewal for client " +
                     std::to_string(i % 97) + " needs the revised pricing sheet. ";
  // The filler runs past 1,500 characters and the prefix below trims it, so every text ends at
  // exactly 1,500. The run number comes early and in each note, which keeps the texts apart after
  // the cut.
  while (lumo::text::characterCount(text) < 1500)
    text += "Notes on item " + std::to_string(i) + ". ";
  o.text = lumo::text::prefix(text, 1500);
  return o;
}

const Workspace& variedDay() {
  static const Workspace workspace = [] {
    Workspace w(scratch() / "batch");
    // Twelve spaces, `space-0` to `space-11`, match the `i % 12` that variedRun assigns; both
    // counts have to change together.
    for (int s = 0; s < 12; ++s) {
      const std::string id = "space-" + std::to_string(s);
      w.ensureSpace(id, "Space " + std::to_string(s), "client", lumo::CloudPolicy::redacted);
    }
    const DayJournal journal(w, codec());
    for (int i = 0; i < 5000; ++i) journal.append(variedRun(i), "2026-07-01");
    return w;
  }();
  return workspace;
}

// The hosted provider as the app reaches it, served by a local server that answers every
// block at once with nothing to stage, so each pass does the same work.
struct LocalModel {
  // Declared before the provider, so the provider is destroyed first and never outlives the server
  // it talks to.
  lumo::ScriptedModelServer server;
  ScratchFolder meter;
  std::shared_ptr<lumo::EgressGuard> provider;

  LocalModel() {
    // The fallback is set before the provider exists, so even its first request finds an answer.
    server.setFallback(lumo::ScriptedReply::messages(lumo::test::extractionReply("Acme", "")));
    renew();
  }
  // The provider stops at 400 calls a day: a fresh meter well before that.
  void renew() {
    // The file goes before the new provider is made, so that one cannot pick up the old count.
    // Removing a file that isn't there is no error, which the first call from the constructor
    // relies on.
    fs::remove(meter.root / "call-meter.json");
    const auto context = lumo::test::hostedModelContext(server, meter.root / "call-meter.json");
    provider = lumo::ProviderRegistry::pickForFeature(lumo::ProviderRegistry::available(context));
  }
};

void BM_DistillRunnerDay(benchmark::State& state) {
  const auto& workspace = variedDay();
  DayJournal::setDefaultCodec(codec());
  LocalModel model;
  long long blocks = 0;
  for (auto _ : state) {
    // A fresh meter and an empty day cache are needed before every pass, but are not part of the
    // run, so the clock stands still for them.
    state.PauseTiming();
    model.renew();
    DayJournal::clearDayCache();
    state.ResumeTiming();
    // Assigned, not added up: the counter reports the blocks of the last pass, whatever the number
    // of passes.
    blocks = lumo::DistillRunner::run(workspace, "2026-07-01", model.provider).blocks;
  }
  state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_DistillRunnerDay)->Unit(benchmark::kMillisecond);

void BM_RawDecryptAndParseVariedDay(benchmark::State& state) {
  const fs::path file = DayJournal(variedDay(), codec()).url("2026-07-01");
  for (auto _ : state) benchmark::DoNotOptimize(decryptAndParse(file));
}
BENCHMARK(BM_RawDecryptAndParseVariedDay)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("batch run of 5,000 sealed runs, local server", "BM_DistillRunnerDay",
                "BM_RawDecryptAndParseVariedDay");

// The same runs as in variedDay, but held in memory, so the block cut is measured without journal
// or decryption.
const std::vector<Observation>& variedObservations() {
  static const std::vector<Observation> runs = [] {
    std::vector<Observation> all;
    for (int i = 0; i < 5000; ++i) all.push_back(variedRun(i));
    return all;
  }();
  return runs;
}

void BM_DistinctBlocks(benchmark::State& state) {
  const auto& runs = variedObservations();
  for (auto _ : state) {
    // The limits are the runner's own constants, so this cut follows the batch run if they change.
    benchmark::DoNotOptimize(lumo::ContentDistiller::distinctBlocksWithSource(
        runs, lumo::DistillRunner::minChars, lumo::DistillRunner::maxBlocks));
  }
}
BENCHMARK(BM_DistinctBlocks)->Unit(benchmark::kMillisecond);

void BM_RawGraphemeWalkAndLower(benchmark::State& state) {
  const auto& runs = variedObservations();
  for (auto _ : state) {
    std::size_t characters = 0;
    std::vector<std::string> lowered;
    lowered.reserve(runs.size());
    for (const auto& o : runs) {
      // Dereferenced without a test because variedRun always sets the text.
      characters += lumo::text::characterCount(*o.text);
      lowered.push_back(lumo::text::toLower(*o.text));
    }
    benchmark::DoNotOptimize(characters);
    benchmark::DoNotOptimize(lowered);
  }
}
BENCHMARK(BM_RawGraphemeWalkAndLower)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("block cut of 5,000 runs", "BM_DistinctBlocks", "BM_RawGraphemeWalkAndLower");

// The first half of the lines is dated 1 June, the rest 1 December: 100,000 lines give 50,000 of
// each. With an odd count the extra line falls in December.
std::string traceText(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text +=
        R"({"app":"org.mozilla.firefox","at":"2026-)" + std::string(i < lines / 2 ? "06" : "12") +
        R"(-01T09:00:00Z","outcome":"neutral","scores":[{"reasons":[],"score":0.65,"spaceID":"acme"}],"title":"Inbox"})" +
        "\n";
  }
  return text;
}

void BM_ExpireTraces(benchmark::State& state) {
  const Workspace workspace(scratch() / "trace");
  const auto text = traceText(static_cast<int>(state.range(0)));
  // Fourteen days before 9 December is 25 November, so the June half is past keeping and the
  // December half is not. The raw rewrite below compares with that same date, and the two must
  // move together.
  const auto now = *lumo::parseIso("2026-12-09T10:00:00Z");
  for (auto _ : state) {
    state.PauseTiming();
    // Expiry shortens the file, so it is restored before every pass; otherwise only the first
    // would have anything to drop. The clock is stopped meanwhile.
    lumo::writeFileAtomically(workspace.agentDir() / "trace.jsonl", text);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Consolidation::expireTraces(workspace, now, 14));
  }
}
BENCHMARK(BM_ExpireTraces)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RawTraceRewrite(benchmark::State& state) {
  const fs::path file = scratch() / "raw-trace" / "trace.jsonl";
  const auto text = traceText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    lumo::writeFileAtomically(file, text);
    state.ResumeTiming();
    const auto bytes = lumo::readFile(file);
    std::string kept;
    // A view into `bytes`, which must stay alive and unchanged until the loop ends; the lines are
    // not copied until they are kept.
    std::string_view rest(*bytes);
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const auto line = rest.substr(0, end);
      // A last line without a newline gives npos: substr has then taken all that is left, and the
      // whole rest is removed, which ends the loop.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      const auto json = nlohmann::json::parse(line);
      // ISO dates sort as text, so no date is parsed: "2026-12-01T09:00:00Z" is above "2026-11-25"
      // and "2026-06-01T09:00:00Z" below. Kept lines are copied as they were, not written out
      // again from the JSON.
      if (json["at"].get<std::string>() >= "2026-11-25") kept.append(line).push_back('\n');
    }
    lumo::writeFileAtomically(file, kept);
  }
}
BENCHMARK(BM_RawTraceRewrite)->Arg(100000)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("trace expiry of 100,000 lines", "BM_ExpireTraces/100000",
                "BM_RawTraceRewrite/100000");

// Whole lines are added until the size is reached, so the text ends a little over: 188,680 lines
// of 53 bytes (the dash takes three in UTF-8) make 10,000,040.
std::string logText() {
  std::string text;
  while (text.size() < 10'000'000) text += "2026-12-01T09:00:00Z\tlooked at Thunderbird — Inbox\n";
  return text;
}

void BM_RotateLog(benchmark::State& state) {
  const fs::path file = scratch() / "logs" / "sight.log";
  // Static, so the 10 MB are put together once, however often the benchmark is entered.
  static const auto text = logText();
  for (auto _ : state) {
    state.PauseTiming();
    // Put back to full size, untimed, so every pass starts with a log well over the 5,000,000
    // limit given below.
    lumo::writeFileAtomically(file, text);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Consolidation::rotateLog(file, 5'000'000));
  }
}
BENCHMARK(BM_RotateLog)->Unit(benchmark::kMillisecond);

void BM_RawHalfRewrite(benchmark::State& state) {
  const fs::path file = scratch() / "raw-logs" / "sight.log";
  static const auto text = logText();
  for (auto _ : state) {
    state.PauseTiming();
    lumo::writeFileAtomically(file, text);
    state.ResumeTiming();
    const auto bytes = lumo::readFile(file);
    // Keeps the last 2,500,000 bytes, half of the limit given to rotateLog. The cut goes by bytes,
    // not lines: here it falls at 7,500,040, ten bytes into a line. The file must be at least that
    // long, or the subtraction wraps and substr throws.
    lumo::writeFileAtomically(file, std::string_view(*bytes).substr(bytes->size() - 2'500'000));
  }
}
BENCHMARK(BM_RawHalfRewrite)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("log rotation of 10 MB", "BM_RotateLog", "BM_RawHalfRewrite");

const Workspace& reviewQueue() {
  static const Workspace workspace = [] {
    Workspace w(scratch() / "review");
    const lumo::PendingStore pending(w, std::make_shared<lumo::FileMemoryStore>(w));
    // 100 spaces with 50 proposals each make 5,000 in all; the raw side below counts to the same
    // 100.
    for (int s = 0; s < 100; ++s) {
      const std::string id = "space-" + std::to_string(s);
      w.ensureSpace(id, "Space " + std::to_string(s), "client", lumo::CloudPolicy::redacted);
      std::vector<lumo::StoredCommitment> items;
      for (int i = 0; i < 50; ++i) {
        lumo::StoredCommitment c;
        // The number keeps the 50 descriptions of a space distinct; the same 50 come back in every
        // space.
        c.description = "Send the revised proposal number " + std::to_string(i);
        c.direction = "i_owe";
        c.sourceFile = "journal:2026-07-01";
        c.observedAt = "2026-07-01T09:00:00Z";
        c.confidence = 0.8;
        items.push_back(c);
      }
      // One call stages the whole list of a space, after ensureSpace has set that space up.
      pending.stage(id, items);
    }
    return w;
  }();
  return workspace;
}

void BM_PendingProposals(benchmark::State& state) {
  // Made once outside the loop, so only the listing is timed; the queue is built here too if this
  // is its first use.
  const lumo::ProposalReview review(reviewQueue());
  for (auto _ : state) benchmark::DoNotOptimize(review.pendingProposals());
}
BENCHMARK(BM_PendingProposals)->Unit(benchmark::kMillisecond);

void BM_RawReadPendingFiles(benchmark::State& state) {
  const auto& workspace = reviewQueue();
  for (auto _ : state) {
    std::vector<nlohmann::json> parsed;
    // The ids are spelled out, not listed from disk, so this side pays for reading and parsing
    // alone. It relies on reviewQueue having staged something in every one of these spaces.
    for (int s = 0; s < 100; ++s) {
      const auto bytes =
          lumo::readFile(workspace.spaceDir("space-" + std::to_string(s)) / "pending.json");
      parsed.push_back(nlohmann::json::parse(*bytes));
    }
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_RawReadPendingFiles)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("pending proposals, 100 spaces × 50", "BM_PendingProposals",
                "BM_RawReadPendingFiles");

}  // namespace
