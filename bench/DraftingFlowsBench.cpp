// The app's drafting flows beside raw baselines measured in the same run:
//   WhisperFlow::presentWhisper on a space of 10,000 commitments and a 5 MB MEMORY.md
//                                   vs  a raw read + JSON parse of commitments.json and a
//                                       raw read of MEMORY.md (p99 over repetitions too)
//   DraftReviewModel of a 10 KB draft with 20 flags
//                                   vs  one ICU case-insensitive search per flag
//   InsertLogWriter::append to an empty log and to a 5 MB one
//                                   vs  the raw least an append may do: build the line,
//                                       flock, read the last byte, one O_APPEND write (a
//                                       bare open-write-close is printed for scale)
//   DraftPrep::prewarmDrafts of 200 spaces against a local model server
//                                   vs  200 raw provider->complete calls of the same requests
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <algorithm>

#include "bench/BenchPairs.hpp"
#include "bench/SampleCommitments.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Time.hpp"
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/InsertLogWriter.hpp"
#include "kit/drafting/test/RecordingHost.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/ui-models/DraftReviewModel.hpp"

using namespace lumo;

namespace {

double p99(const std::vector<double>& v) {
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}

struct BigSpace {
  ScratchFolder folder;
  Workspace workspace{folder.root};
  std::shared_ptr<FileMemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
  BigSpace() {
    workspace.scaffold("bench");
    workspace.ensureSpace("acme", "Acme Labs", "client", CloudPolicy::redacted);
    store->addCommitments("acme", sampleCommitments(10000, [](int i) {
                            return "send the revised quote number " + std::to_string(i) +
                                   " to Ana at Acme";
                          }));
    std::string memory;
    while (memory.size() < 5u * 1024 * 1024)
      memory += "- Ana asked about the per-seat price of tier " + std::to_string(memory.size()) +
                " \u27E8ingest\u27E9\n";
    writeFileAtomically(workspace.spaceDir("acme") / "MEMORY.md", memory);
  }
};
BigSpace& bigSpace() {
  static BigSpace space;
  return space;
}

void BM_WhisperPresent(benchmark::State& state) {
  auto& s = bigSpace();
  test::RecordingHost host(s.workspace);
  host.isBlinded = true;  // no prewarm: the card itself is measured
  DraftingFlows flows(host, s.workspace);
  const auto swap = SwapComposer{s.workspace, s.store}.assemble(
      "acme", 3, lumo::localDayKey(std::chrono::system_clock::now()));
  for (auto _ : state) {
    flows.whisper.presentWhisper(swap, 0.8, false);
    host.whispers.clear();
  }
}
BENCHMARK(BM_WhisperPresent)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(20)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);

void BM_WhisperPresentBaseline(benchmark::State& state) {
  auto& s = bigSpace();
  const auto folder = s.workspace.spaceDir("acme");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Json::parse(*readFile(folder / "commitments.json")));
    benchmark::DoNotOptimize(readFile(folder / "MEMORY.md"));
  }
}
BENCHMARK(BM_WhisperPresentBaseline)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(20)
    ->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);
LUMO_BENCH_PAIR("whisper present, 10k commitments + 5 MB memory (p99)", "BM_WhisperPresent_p99",
                "BM_WhisperPresentBaseline_p99");

std::string draft10k() {
  std::string d;
  while (d.size() < 10 * 1024)
    d += "Ana, Invoice 42 for Acme Labs is at https://pay.example.net; $48,000 as discussed. ";
  return d;
}
std::vector<SuppressGrounding::Flag> twentyFlags() {
  std::vector<SuppressGrounding::Flag> flags;
  for (int i = 0; i < 20; ++i)
    flags.push_back(
        {SuppressGrounding::Kind::entity, i % 2 ? "invoice 42" : "acme labs " + std::to_string(i)});
  return flags;
}

void BM_ReviewModel(benchmark::State& state) {
  const auto body = draft10k();
  const auto flags = twentyFlags();
  for (auto _ : state) benchmark::DoNotOptimize(DraftReviewModel(body, "Acme Labs", flags));
}
BENCHMARK(BM_ReviewModel)->Unit(benchmark::kMicrosecond);

void BM_ReviewModelBaseline(benchmark::State& state) {
  const auto body = draft10k();
  const auto flags = twentyFlags();
  for (auto _ : state) {
    const auto text = icu::UnicodeString::fromUTF8(body);
    std::size_t found = 0;
    for (const auto& f : flags) {
      const auto needle = icu::UnicodeString::fromUTF8(f.text);
      const int32_t n = needle.length();
      for (int32_t i = 0; i + n <= text.length();) {
        if (text.caseCompare(i, n, needle, 0, n, U_FOLD_CASE_DEFAULT) == 0) {
          ++found;
          i += n;
        } else {
          ++i;
        }
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ReviewModelBaseline)->Unit(benchmark::kMicrosecond);
LUMO_BENCH_PAIR("review card model, 10 KB draft, 20 flags", "BM_ReviewModel",
                "BM_ReviewModelBaseline");

const InsertTarget kTarget{"org.gnome.TextEditor", "Text Editor", std::nullopt, std::nullopt,
                           std::nullopt};
// A log of `bytes` to start from; appends keep it growing only a little per run.
Workspace logOf(ScratchFolder& folder, std::size_t bytes) {
  Workspace workspace(folder.root);
  std::string lines;
  const std::string line = InsertLogWriter::line(TimePoint{}, "acme", kTarget, false, 120) + "\n";
  while (lines.size() < bytes) lines += line;
  writeFileAtomically(InsertLogWriter::path(workspace), lines);
  return workspace;
}

void BM_InsertLogAppend(benchmark::State& state) {
  ScratchFolder folder;
  const auto workspace = logOf(folder, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        InsertLogWriter::append(workspace, TimePoint{}, "acme", kTarget, false, 120));
}
BENCHMARK(BM_InsertLogAppend)->Arg(0)->Arg(5 << 20)->Unit(benchmark::kMicrosecond);

// The least an append may do: build the line, lock the log against a trim, look at its
// last byte (a torn line is closed first) and write once with O_APPEND.
void BM_InsertLogAppendBaseline(benchmark::State& state) {
  ScratchFolder folder;
  const auto workspace = logOf(folder, static_cast<std::size_t>(state.range(0)));
  const auto path = InsertLogWriter::path(workspace);
  for (auto _ : state) {
    const std::string line = InsertLogWriter::line(TimePoint{}, "acme", kTarget, false, 120) + "\n";
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    ::flock(fd, LOCK_EX);
    struct statx st {};
    ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_NLINK | STATX_SIZE, &st);
    char last = 0;
    const auto size = static_cast<off_t>(st.stx_size);
    if (size > 0) benchmark::DoNotOptimize(::pread(fd, &last, 1, size - 1));
    benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::close(fd);
  }
}

// A bare open, write, close of a line built beforehand, for scale: no lock, no check.
void BM_InsertLogAppendBare(benchmark::State& state) {
  ScratchFolder folder;
  const auto workspace = logOf(folder, static_cast<std::size_t>(state.range(0)));
  const std::string line = InsertLogWriter::line(TimePoint{}, "acme", kTarget, false, 120) + "\n";
  const auto path = InsertLogWriter::path(workspace);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::close(fd);
  }
}
BENCHMARK(BM_InsertLogAppendBare)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertLogAppendBaseline)->Arg(0)->Arg(5 << 20)->Unit(benchmark::kMicrosecond);
LUMO_BENCH_PAIR("insert log append, empty log", "BM_InsertLogAppend/0",
                "BM_InsertLogAppendBaseline/0");
LUMO_BENCH_PAIR("insert log append, 5 MB log", "BM_InsertLogAppend/5242880",
                "BM_InsertLogAppendBaseline/5242880");

// 200 spaces, each owing one reply to a known person, so every compose asks the model.
struct ManySpaces {
  ScratchFolder folder;
  Workspace workspace{folder.root};
  std::vector<std::string> ids;
  ManySpaces() {
    workspace.scaffold("bench");
    FileMemoryStore store(workspace);
    for (int i = 0; i < 200; ++i) {
      const std::string id = "space-" + std::to_string(i);
      ids.push_back(id);
      workspace.ensureSpace(id, "Company " + std::to_string(i), "client", CloudPolicy::redacted);
      StoredCommitment c;
      c.description = "reply to Ana about the renewal quote";
      c.direction = "i_owe";
      c.sourceFile = "notes.md";
      store.addCommitments(id, {c});
      SpaceSignals s;
      s.spaceID = id;
      s.people = {"Ana"};
      SignalsStore(workspace).save(s);
    }
  }
};

// The hosted provider served at once; a fresh call meter per run (it stops at 400 a day).
struct LocalModel {
  ScriptedModelServer server;
  ScratchFolder meter;
  LocalModel() {
    server.setFallback(ScriptedReply::messages("Ana, the renewal quote is attached."));
  }
  ModelProviderPtr fresh() {
    std::filesystem::remove(meter.root / "call-meter.json");
    const auto context = test::hostedModelContext(server, meter.root / "call-meter.json");
    return ProviderRegistry::pickForFeature(ProviderRegistry::available(context));
  }
};

// Keeps every request a prewarm pass sends, so the baseline sends exactly those.
class KeepingProvider final : public ModelProvider {
 public:
  explicit KeepingProvider(ModelProviderPtr wrapped) : wrapped_(std::move(wrapped)) {}
  std::string name() const override { return "anthropic"; }
  bool isAvailable() const override { return true; }
  GenResponse complete(const GenRequest& request) override {
    kept.push_back(request);
    return wrapped_->complete(request);
  }
  std::vector<GenRequest> kept;

 private:
  ModelProviderPtr wrapped_;
};

void BM_PrewarmPass(benchmark::State& state) {
  static ManySpaces spaces;
  LocalModel model;
  test::RecordingHost host(spaces.workspace);
  DraftingFlows flows(host, spaces.workspace);
  for (auto _ : state) {
    state.PauseTiming();
    host.cache.clear();
    host.provider = model.fresh();
    state.ResumeTiming();
    flows.prep.prewarmDrafts(spaces.ids);
    host.runner.runAll();
  }
}
BENCHMARK(BM_PrewarmPass)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PrewarmPassBaseline(benchmark::State& state) {
  static ManySpaces spaces;
  LocalModel model;
  auto keeping = std::make_shared<KeepingProvider>(model.fresh());
  {
    test::RecordingHost host(spaces.workspace);
    DraftingFlows flows(host, spaces.workspace);
    host.provider = keeping;
    flows.prep.prewarmDrafts(spaces.ids);
    host.runner.runAll();
  }
  const auto requests = keeping->kept;
  for (auto _ : state) {
    state.PauseTiming();
    const auto provider = model.fresh();
    state.ResumeTiming();
    for (const auto& r : requests) benchmark::DoNotOptimize(provider->complete(r));
  }
}
BENCHMARK(BM_PrewarmPassBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
LUMO_BENCH_PAIR("prewarm pass, 200 spaces, local model", "BM_PrewarmPass",
                "BM_PrewarmPassBaseline");

}  // namespace
