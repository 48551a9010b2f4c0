// The daily pass and the review list: the digest of a busy encrypted day, trace expiry,
// log rotation and the listing of every staged proposal. Each beside the raw work it
// cannot avoid, in the same run: decrypt and parse the same lines; read, split, parse
// and atomically write the trace; read and atomically write half a log; read and parse
// every pending file.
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
#include "kit/extraction/Consolidation.hpp"
#include "kit/extraction/ProposalReview.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace fs = std::filesystem;

namespace {

using lumo::Consolidation;
using lumo::DayJournal;
using lumo::Observation;
using lumo::Workspace;

const fs::path& scratch() {
  static const ScratchFolder folder;
  return folder.root;
}

const std::shared_ptr<const lumo::JournalCodec>& codec() {
  static const std::shared_ptr<const lumo::JournalCodec> c =
      std::make_shared<lumo::EncryptedJournalCodec>(lumo::crypto::Bytes(32, 0x5a));
  return c;
}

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
  DayJournal::setDefaultCodec(codec());
  for (auto _ : state) {
    DayJournal::clearDayCache();
    benchmark::DoNotOptimize(Consolidation::dailyDigest(workspace, "2026-07-01"));
  }
}
BENCHMARK(BM_DailyDigest)->Unit(benchmark::kMillisecond);

void BM_RawDecryptAndParseDay(benchmark::State& state) {
  const auto& workspace = busyDay();
  const fs::path file = DayJournal(workspace, codec()).url("2026-07-01");
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::vector<nlohmann::json> parsed;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) parsed.push_back(nlohmann::json::parse(codec()->decode(line)));
    }
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_RawDecryptAndParseDay)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("daily digest of 5,000 sealed runs", "BM_DailyDigest", "BM_RawDecryptAndParseDay");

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
  const auto now = *lumo::parseIso("2026-12-09T10:00:00Z");
  for (auto _ : state) {
    state.PauseTiming();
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
    std::string_view rest(*bytes);
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const auto line = rest.substr(0, end);
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      const auto json = nlohmann::json::parse(line);
      if (json["at"].get<std::string>() >= "2026-11-25") kept.append(line).push_back('\n');
    }
    lumo::writeFileAtomically(file, kept);
  }
}
BENCHMARK(BM_RawTraceRewrite)->Arg(100000)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("trace expiry of 100,000 lines", "BM_ExpireTraces/100000",
                "BM_RawTraceRewrite/100000");

std::string logText() {
  std::string text;
  while (text.size() < 10'000'000) text += "2026-12-01T09:00:00Z\tlooked at Thunderbird — Inbox\n";
  return text;
}

void BM_RotateLog(benchmark::State& state) {
  const fs::path file = scratch() / "logs" / "sight.log";
  static const auto text = logText();
  for (auto _ : state) {
    state.PauseTiming();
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
    lumo::writeFileAtomically(file, std::string_view(*bytes).substr(bytes->size() - 2'500'000));
  }
}
BENCHMARK(BM_RawHalfRewrite)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("log rotation of 10 MB", "BM_RotateLog", "BM_RawHalfRewrite");

const Workspace& reviewQueue() {
  static const Workspace workspace = [] {
    Workspace w(scratch() / "review");
    const lumo::PendingStore pending(w, std::make_shared<lumo::FileMemoryStore>(w));
    for (int s = 0; s < 100; ++s) {
      const std::string id = "space-" + std::to_string(s);
      w.ensureSpace(id, "Space " + std::to_string(s), "client", lumo::CloudPolicy::redacted);
      std::vector<lumo::StoredCommitment> items;
      for (int i = 0; i < 50; ++i) {
        lumo::StoredCommitment c;
        c.description = "Send the revised proposal number " + std::to_string(i);
        c.direction = "i_owe";
        c.sourceFile = "journal:2026-07-01";
        c.observedAt = "2026-07-01T09:00:00Z";
        c.confidence = 0.8;
        items.push_back(c);
      }
      pending.stage(id, items);
    }
    return w;
  }();
  return workspace;
}

void BM_PendingProposals(benchmark::State& state) {
  const lumo::ProposalReview review(reviewQueue());
  for (auto _ : state) benchmark::DoNotOptimize(review.pendingProposals());
}
BENCHMARK(BM_PendingProposals)->Unit(benchmark::kMillisecond);

void BM_RawReadPendingFiles(benchmark::State& state) {
  const auto& workspace = reviewQueue();
  for (auto _ : state) {
    std::vector<nlohmann::json> parsed;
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
