// Hot paths of kit/model: preparing a request at the egress guard (redact and cap),
// the hash-chained egress ledger (append, verify, record cost as the ledger grows) and
// the structured reply decoder. Each beside a raw baseline in the same run.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/ScratchFolder.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Time.hpp"
#include "kit/model/EgressGuard.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/model/StructuredDecoder.hpp"

namespace {

using namespace lumo;

const TimePoint kAt = *parseIso("2026-07-05T09:00:00Z");
const crypto::Bytes kKey(32, 0x42);

// About 20 KB of captured text with the odd secret in it: what a distillation sends.
const GenRequest& request20KB() {
  static const GenRequest request = [] {
    std::string user;
    int i = 0;
    while (user.size() < 20000) {
      user += "Run " + std::to_string(i) + ": Dana said the Q3 deck is due Friday; ";
      if (i % 25 == 0) user += "mail dana@example.com, token: abcdef123456 ";
      if (i % 40 == 0) user += "card 4111 1111 1111 1111 ";
      user += "follow up with the vendor about the renewal.\n";
      ++i;
    }
    return GenRequest("Extract the commitments in this text.", user,
                      "{\"commitments\":[{\"description\":\"\"}]}", 2048, "acme",
                      CloudPolicy::redacted);
  }();
  return request;
}

void BM_GuardPrepare20KB(benchmark::State& state) {
  const GenRequest& request = request20KB();
  const Redactor redactor;
  for (auto _ : state) benchmark::DoNotOptimize(EgressGuard::prepare(request, redactor));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.user.size()));
}
BENCHMARK(BM_GuardPrepare20KB);

// Baseline: copying the two texts into an outgoing request and joining the payload.
void BM_RawCopy20KB(benchmark::State& state) {
  const GenRequest& request = request20KB();
  for (auto _ : state) {
    GenRequest copy = request;
    std::string payload = copy.system + '\x01' + copy.user;
    benchmark::DoNotOptimize(copy);
    benchmark::DoNotOptimize(payload);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(request.user.size()));
}
BENCHMARK(BM_RawCopy20KB);

EgressAttempt attempt(int i, bool allowed) {
  return EgressAttempt{"acme",
                       allowed ? "redacted" : "on_device_only",
                       "anthropic",
                       allowed,
                       allowed ? std::map<std::string, std::int64_t>{{"[REDACTED:EMAIL]", 1}}
                               : std::map<std::string, std::int64_t>{},
                       allowed ? "system\x01user text " + std::to_string(i) : ""};
}

// Appending 1,000 attempts (refused ones: no sidecar, so the chain itself is measured)
// and verifying the chain.
void BM_LedgerAppendAndVerify1000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<ScratchFolder>();
    EgressLedger ledger(Workspace(folder->root), kKey);
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i) ledger.record(attempt(i, false), kAt);
    benchmark::DoNotOptimize(ledger.verifyChain());
    state.PauseTiming();
    folder.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LedgerAppendAndVerify1000)->Unit(benchmark::kMillisecond);

// Baseline: the same 1,000 chained lines, each hashed, encoded and appended with one
// open-write-close (an append must reach the file before the next attempt), then the file
// read once and every line decoded and re-hashed: what the ledger must do, without its
// lock files and its read of the chain's end.
void BM_RawAppendAndVerify1000(benchmark::State& state) {
  std::vector<EgressAttempt> attempts;
  for (int i = 0; i < 1000; ++i) attempts.push_back(attempt(i, false));
  const std::string ts = formatIso(kAt);
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<ScratchFolder>();
    const auto path = folder->root / "chain.jsonl";
    state.ResumeTiming();
    std::string prev(EgressLedger::genesisHash);
    for (const auto& a : attempts) {
      const EgressLedgerEntry entry(ts, a.space, a.policy, a.model, a.allowed,
                                    a.redactionRulesFired, 0, crypto::sha256Hex(a.payload), prev);
      prev = entry.hash;
      const std::string line = entry.toLine() + '\n';
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
      ::close(fd);
    }
    const auto content = readFile(path);
    std::string expected(EgressLedger::genesisHash);
    bool ok = true;
    std::string_view rest(*content);
    while (!rest.empty()) {
      const auto nl = rest.find('\n');
      const auto entry = EgressLedgerEntry::fromLine(rest.substr(0, nl));
      ok =
          ok && entry && entry->prevChainHash == expected && entry->recomputedHash() == entry->hash;
      if (entry) expected = entry->hash;
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    benchmark::DoNotOptimize(ok);
    state.PauseTiming();
    folder.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RawAppendAndVerify1000)->Unit(benchmark::kMillisecond);

// A chain of `n` entries written in one go (faster than n records).
void writeChain(const Workspace& workspace, int n) {
  std::string text;
  std::string prev(EgressLedger::genesisHash);
  for (int i = 0; i < n; ++i) {
    const EgressAttempt a = attempt(i, true);
    EgressLedgerEntry entry(formatIso(kAt), a.space, a.policy, a.model, a.allowed,
                            a.redactionRulesFired, static_cast<std::int64_t>(a.payload.size()),
                            crypto::sha256Hex(a.payload), prev);
    prev = entry.hash;
    text += entry.toLine();
    text += '\n';
  }
  writeFileAtomically(workspace.agentDir() / "egress-ledger.jsonl", text);
}

// One record into a ledger of 100 and of 100,000 entries: the cost must not grow with
// the ledger (the predecessor is read from the file's end).
void BM_LedgerRecordInto(benchmark::State& state) {
  ScratchFolder folder;
  const Workspace workspace(folder.root);
  writeChain(workspace, static_cast<int>(state.range(0)));
  EgressLedger ledger(workspace, kKey);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ledger.record(attempt(i++, false), kAt));
}
BENCHMARK(BM_LedgerRecordInto)->Arg(100)->Arg(100000);

// One allowed record, its payload sealed beside the chain, with 100 and 10,000 sealed
// payloads already kept: the cost must not grow with the payloads kept (the folder is not
// listed at every record).
void BM_LedgerRecordAllowedBeside(benchmark::State& state) {
  ScratchFolder folder;
  const Workspace workspace(folder.root);
  writeChain(workspace, 100);
  EgressLedger ledger(workspace, kKey);
  const std::string sealed(64, 's');
  for (int i = 0; i < state.range(0); ++i) {
    UniqueFd fd(
        ::open((ledger.sidecarsDir() / (crypto::sha256Hex(std::to_string(i)) + ".enc")).c_str(),
               O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    benchmark::DoNotOptimize(::write(fd.get(), sealed.data(), sealed.size()));
  }
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ledger.record(attempt(i++, true), kAt));
}
BENCHMARK(BM_LedgerRecordAllowedBeside)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Baseline: the sidecar alone, the payload sealed and written through a temporary, flushed
// and renamed, as every allowed record must.
void BM_RawSealSidecar(benchmark::State& state) {
  ScratchFolder folder;
  const auto dir = folder.root / "sidecars";
  std::filesystem::create_directories(dir);
  int i = 0;
  for (auto _ : state) {
    const EgressAttempt a = attempt(i++, true);
    const auto box = crypto::aesGcmSeal(kKey, a.payload);
    writeFileAtomically(dir / (crypto::sha256Hex(a.payload) + ".enc"), crypto::toString(box));
  }
}
BENCHMARK(BM_RawSealSidecar)->Unit(benchmark::kMicrosecond);

void BM_LedgerVerify100k(benchmark::State& state) {
  ScratchFolder folder;
  const Workspace workspace(folder.root);
  writeChain(workspace, 100000);
  EgressLedger ledger(workspace, kKey);
  for (auto _ : state) benchmark::DoNotOptimize(ledger.verifyChain());
}
BENCHMARK(BM_LedgerVerify100k)->Unit(benchmark::kMillisecond);

// A 64 KB reply: prose, a fenced JSON object of commitments, prose.
const std::string& reply64KB() {
  static const std::string reply = [] {
    Json commitments = Json::array();
    std::string body;
    int i = 0;
    do {
      commitments.push_back(
          {{"description", "Send the \"Q" + std::to_string(i % 4) + "\" deck {draft} to Dana [v" +
                               std::to_string(i) + "]"},
           {"direction", "i_owe"},
           {"due", "2026-07-" + std::to_string(10 + i % 18)},
           {"people", {"Dana", "Liu Wei", "Zoë"}}});
      body = Json{{"commitments", commitments}}.dump();
      ++i;
    } while (body.size() < 64000);
    return "Here is what I found in the text you gave me.\n```json\n" + body +
           "\n```\nLet me know if anything is missing.";
  }();
  return reply;
}

void BM_DecodeReply64KB(benchmark::State& state) {
  const std::string& reply = reply64KB();
  for (auto _ : state) benchmark::DoNotOptimize(StructuredDecoder::decodeJson(reply));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_DecodeReply64KB);

// Baseline: nlohmann parsing the JSON alone, already cut out.
void BM_RawParse64KB(benchmark::State& state) {
  const std::string json = StructuredDecoder::extractJSON(reply64KB());
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(json));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_RawParse64KB);

// Each path beside its baseline, for the table that ends the run.
// The guard's prepare has no pair: a copy does none of its redaction, and a ratio against
// it says nothing. Its own figure prints above.
LUMO_BENCH_PAIR("egress ledger: append and verify 1,000", "BM_LedgerAppendAndVerify1000",
                "BM_RawAppendAndVerify1000", 3.0);
LUMO_BENCH_PAIR("egress ledger: an allowed record beside 10,000 kept payloads",
                "BM_LedgerRecordAllowedBeside/10000", "BM_RawSealSidecar");
LUMO_BENCH_PAIR("decoder: a 64 KB reply", "BM_DecodeReply64KB", "BM_RawParse64KB");

}  // namespace
