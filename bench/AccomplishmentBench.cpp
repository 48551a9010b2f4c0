// The accomplishment receipt as its cards build it, files included, beside a raw baseline
// in the same run: LedgerCards::payload over a workspace whose usage ledger holds 100k
// lines (with a 5k-row insert log and 5k resolutions), 1- and 7-day windows, vs reading
// the same files once each and parsing every line, plus each space's header once for its
// name (within 1.3×). BriefsBench's BM_AccomplishmentAssemble measures the assembly alone.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/BenchPairs.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/ui-models/LedgerCards.hpp"

namespace lumo {
namespace {

constexpr int kSpaces = 20;
const TimePoint kEnd = *parseIso("2026-07-31T00:00:00Z");
const std::string kUntil = formatIso(kEnd);

std::string spaceName(int s) { return "client-" + std::to_string(s); }

// A ledger the size a busy fortnight leaves: stamps spread over the 14 days before kEnd.
struct LedgerWorkspace {
  ScratchFolder folder;
  Workspace workspace{folder.root};

  LedgerWorkspace() {
    for (int s = 0; s < kSpaces; ++s)
      workspace.ensureSpace(spaceName(s), "Client " + std::to_string(s), "client",
                            CloudPolicy::redacted);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> seconds(0, 14 * 86'400 - 1);
    const auto stamp = [&] { return formatIso(kEnd - std::chrono::seconds(seconds(rng))); };
    static const char* kinds[] = {"draft_insert", "hero_moment", "gate_decision", "brief_open",
                                  "card_action"};
    std::string usage;
    for (int i = 0; i < 100'000; ++i) {
      const UsageEvent e{stamp(),
                         kinds[i % 5],
                         i % 50 ? std::optional<std::string>(spaceName(i % kSpaces)) : std::nullopt,
                         "lane=sheetwriter tier=t2 decision=approved outcome=done",
                         i % 3 ? std::optional<std::int64_t>(i % 7) : std::nullopt,
                         std::nullopt};
      usage += e.toJson().dump() + "\n";
    }
    writeFileAtomically(UsageLedger(workspace).url(), usage);
    std::string log;
    for (int i = 0; i < 5'000; ++i)
      log += stamp() + "\t" + spaceName(i % kSpaces) + "\torg.mozilla.thunderbird\t" +
             (i % 4 ? "cloud" : "local") + "\t" + std::to_string(80 + i % 400) + "\n";
    writeFileAtomically(workspace.agentDir() / "insert-log.tsv", log);
    std::vector<CommitmentResolution> resolutions;
    for (int i = 0; i < 5'000; ++i)
      resolutions.push_back({spaceName(i % kSpaces) + "|deliverable number " + std::to_string(i),
                             static_cast<CommitmentResolution::Status>(i % 3), std::nullopt,
                             stamp()});
    writeFileAtomically(ResolutionLedger(workspace).url(), toPrettyJson(Json(resolutions)));
    // One warm-up read, so whichever benchmark runs first does not also pay for the
    // allocator growing its heap to the ledger's size.
    benchmark::DoNotOptimize(UsageLedger(workspace).all());
  }
};

const LedgerWorkspace& fixture() {
  static const LedgerWorkspace w;
  return w;
}

std::string sinceFor(int days) { return formatIso(kEnd - std::chrono::hours(24 * days)); }

void BM_AccomplishmentPayload(benchmark::State& state) {
  const auto& w = fixture();
  const std::string since = sinceFor(static_cast<int>(state.range(0)));
  const std::map<std::string, std::string> ready = {{spaceName(1), "draft"}};
  for (auto _ : state) {
    auto payload = LedgerCards::payload(w.workspace, ready, since, kUntil, "This week, Lumo:");
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_AccomplishmentPayload)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond);

// Baseline: the three files read once each, every usage line parsed as JSON and its
// fields taken, the insert log split into its fields, the resolution ledger parsed; then
// each space's header read once for its display name.
struct RawEvent {
  std::string ts, kind, space, detail;
};

void BM_RawReadAndParseLedgers(benchmark::State& state) {
  const auto& w = fixture();
  for (auto _ : state) {
    std::vector<RawEvent> events;
    const auto usage = readFile(UsageLedger(w.workspace).url());
    std::string_view rest = *usage;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const auto line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.empty()) continue;
      const Json j = Json::parse(line);
      const auto space = j.find("space");
      events.push_back({j["ts"].get<std::string>(), j["kind"].get<std::string>(),
                        space == j.end() ? std::string() : space->get<std::string>(),
                        j["detail"].get<std::string>()});
    }
    std::vector<std::vector<std::string_view>> rows;
    const auto log = readFile(w.workspace.agentDir() / "insert-log.tsv");
    std::string_view text = *log;
    while (!text.empty()) {
      const auto end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      auto& fields = rows.emplace_back();
      for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
      }
      fields.push_back(line);
    }
    const auto ledger = readFile(ResolutionLedger(w.workspace).url());
    const auto resolutions = Json::parse(*ledger).get<std::vector<CommitmentResolution>>();
    std::size_t names = 0;
    for (int s = 0; s < kSpaces; ++s)
      names += readFile(w.workspace.spaceDir(spaceName(s)) / "SPACE.md")->size();
    benchmark::DoNotOptimize(events.data());
    benchmark::DoNotOptimize(rows.data());
    benchmark::DoNotOptimize(resolutions.data());
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_RawReadAndParseLedgers)->Unit(benchmark::kMillisecond);

LUMO_BENCH_PAIR("accomplishments: payload from files, 1-day window", "BM_AccomplishmentPayload/1",
                "BM_RawReadAndParseLedgers");
LUMO_BENCH_PAIR("accomplishments: payload from files, 7-day window", "BM_AccomplishmentPayload/7",
                "BM_RawReadAndParseLedgers");

}  // namespace
}  // namespace lumo
