// Opening the status menu: the ready count reads every space's review queue, then the
// menu model decides the lines. Beside it, the raw cost of the same reads: each
// pending.json read and parsed, nothing else.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <memory>
#include <nlohmann/json.hpp>

#include "SampleCommitments.hpp"
#include "ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/shell/StatusMenuModel.hpp"

namespace {

constexpr int kStagedPerSpace = 100;

// One workspace per space count, built once and shared by both benchmarks.
const lumo::Workspace& workspaceWith(int spaces) {
  static std::map<int, std::unique_ptr<ScratchFolder>> folders;
  static std::map<int, lumo::Workspace> workspaces;
  if (auto it = workspaces.find(spaces); it != workspaces.end()) return it->second;
  auto& folder = folders[spaces] = std::make_unique<ScratchFolder>();
  lumo::Workspace workspace(folder->root);
  workspace.scaffold("ana");
  const lumo::PendingStore pending(workspace, nullptr);
  const auto staged = sampleCommitments(
      kStagedPerSpace, [](int i) { return "send the revised deck, part " + std::to_string(i); });
  for (int s = 0; s < spaces; ++s) {
    const std::string id = "client-" + std::to_string(s);
    workspace.ensureSpace(id, "Client " + std::to_string(s), "client", lumo::CloudPolicy::redacted);
    pending.stage(id, staged);
  }
  return workspaces.emplace(spaces, workspace).first->second;
}

void BM_MenuOpening(benchmark::State& state) {
  const auto& workspace = workspaceWith(int(state.range(0)));
  for (auto _ : state) {
    const int ready = lumo::StatusMenuModel::stagedCount(workspace);
    const lumo::StatusState status{false, false, 0, 0, ready};
    benchmark::DoNotOptimize(lumo::StatusMenuModel::glyph(status));
    benchmark::DoNotOptimize(lumo::StatusMenuModel::statusLine(status, true, true, std::nullopt));
    benchmark::DoNotOptimize(lumo::StatusMenuModel::showDayTitle(ready));
  }
}

void BM_RawPendingReadAndParse(benchmark::State& state) {
  const auto& workspace = workspaceWith(int(state.range(0)));
  for (auto _ : state) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(workspace.spacesDir())) {
      const auto bytes = lumo::readFile(entry.path() / "pending.json");
      if (bytes) count += nlohmann::json::parse(*bytes).size();
    }
    benchmark::DoNotOptimize(count);
  }
}

// The tray mark's ready count, asked on the GUI thread at every perception tick (once a
// minute at rest) whether or not anything was staged since: every space's pending file
// read and decoded (issue 92: left as measured).
void BM_ReadyCountEachMinute(benchmark::State& state) {
  const auto& workspace = workspaceWith(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lumo::StatusMenuModel::stagedCount(workspace));
}

// What a "has anything been staged?" check costs: a stat of each space's pending file.
void BM_RawStatEveryPendingFile(benchmark::State& state) {
  const auto& workspace = workspaceWith(int(state.range(0)));
  for (auto _ : state) {
    std::error_code ec;
    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(workspace.spacesDir(), ec))
      bytes += std::filesystem::file_size(entry.path() / "pending.json", ec);
    benchmark::DoNotOptimize(bytes);
  }
}

}  // namespace

BENCHMARK(BM_ReadyCountEachMinute)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStatEveryPendingFile)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPendingReadAndParse)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuOpening)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("menu: opening with 10 pending", "BM_MenuOpening/10",
                "BM_RawPendingReadAndParse/10");
LUMO_BENCH_PAIR("menu: opening with 50 pending", "BM_MenuOpening/50",
                "BM_RawPendingReadAndParse/50");
LUMO_BENCH_PAIR("menu: opening with 200 pending", "BM_MenuOpening/200",
                "BM_RawPendingReadAndParse/200");
LUMO_BENCH_PAIR("tray ready count at rest, GUI, 500 spaces (issue 92)",
                "BM_ReadyCountEachMinute/500", "BM_RawStatEveryPendingFile/500");
