// Drafting's hot paths beside raw baselines measured in the same run:
//   Drafter::selectTarget on a space of 1k / 10k / 100k commitments and a 5 MB MEMORY.md
//                                   vs  a raw read + JSON parse of commitments.json and a
//                                       raw read of MEMORY.md
//   SwapComposer::assemble + WhisperComposer::derive (every confident switch) on the 10k space
//                                   vs  the same raw read and parse
//   DraftGrounding::flags of a 2,000-character draft
//                                   vs  selectTarget + SuppressGrounding::flags called directly
//   Drafter::compose on an everyday space (200 commitments, 200 memory lines) against a
//     local model server that answers at once
//                                   vs  provider->complete of the same request
//   CallLanguage::detect on 1 KB and 100 KB
//                                   vs  ICU lower-casing + a letter-class word split
//   EditDistance::levenshtein of a typed reply against its draft (each insert's usage
//     event), 1 KB and 100 KB, as drafted and edited in three places
//                                   vs  splitting both into characters
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "bench/BenchPairs.hpp"
#include "bench/SampleCommitments.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/drafting/CallLanguage.hpp"
#include "kit/drafting/DraftGrounding.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/drafting/SwapComposer.hpp"
#include "kit/drafting/WhisperComposer.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/model/EditDistance.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

using namespace lumo;

namespace {

constexpr const char* kToday = "2026-07-20";

// One space of n commitments (half owed) and a memory file of `memoryBytes`.
struct Space {
  ScratchFolder folder;
  Workspace workspace{folder.root};
  std::shared_ptr<FileMemoryStore> store = std::make_shared<FileMemoryStore>(workspace);

  Space(int n, std::size_t memoryBytes) {
    workspace.scaffold("bench");
    workspace.ensureSpace("acme", "Acme Labs", "client", CloudPolicy::redacted);
    store->addCommitments("acme", sampleCommitments(n, [](int i) {
                            return "send the revised quote number " + std::to_string(i) +
                                   " to Ana at Acme";
                          }));
    std::string memory;
    while (memory.size() < memoryBytes)
      memory += "- Ana asked about the per-seat price of tier " + std::to_string(memory.size()) +
                " \u27E8ingest\u27E9\n";
    writeFileAtomically(workspace.spaceDir("acme") / "MEMORY.md", memory);
  }
};

// A space of n commitments and a 5 MB memory file, built once per n.
Space& spaceOf(int n) {
  static std::map<int, std::unique_ptr<Space>> spaces;
  auto& s = spaces[n];
  if (!s) s = std::make_unique<Space>(n, 5 * 1024 * 1024);
  return *s;
}

// A space of everyday size: 200 commitments, 200 memory lines.
Space& everydaySpace() {
  static Space space(200, 200 * 70);
  return space;
}

void BM_SelectTarget(benchmark::State& state) {
  auto& s = spaceOf(static_cast<int>(state.range(0)));
  const Drafter drafter(s.workspace, s.store);
  for (auto _ : state) benchmark::DoNotOptimize(drafter.selectTarget("acme", kToday));
}
BENCHMARK(BM_SelectTarget)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SelectTargetBaseline(benchmark::State& state) {
  auto& s = spaceOf(static_cast<int>(state.range(0)));
  const auto folder = s.workspace.spaceDir("acme");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Json::parse(*readFile(folder / "commitments.json")));
    benchmark::DoNotOptimize(readFile(folder / "MEMORY.md"));
  }
}
BENCHMARK(BM_SelectTargetBaseline)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_SwapAndWhisper(benchmark::State& state) {
  auto& s = spaceOf(10000);
  const SwapComposer composer{s.workspace, s.store};
  for (auto _ : state)
    benchmark::DoNotOptimize(WhisperComposer::derive(composer.assemble("acme", 3, kToday), kToday));
}
BENCHMARK(BM_SwapAndWhisper)->Unit(benchmark::kMillisecond);

std::string draftOf(std::size_t characters) {
  std::string draft;
  while (text::characterCount(draft) < characters)
    draft += "Ana, the revised quote number 12 for Acme Labs is ready; $48,000 as discussed. ";
  return text::prefix(draft, characters);
}

void BM_GroundingFlags(benchmark::State& state) {
  auto& s = spaceOf(10000);
  const std::string draft = draftOf(2000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        DraftGrounding::flags(s.workspace, s.store, draft, "acme", kToday, true));
  }
}
BENCHMARK(BM_GroundingFlags)->Unit(benchmark::kMillisecond);

void BM_GroundingFlagsBaseline(benchmark::State& state) {
  auto& s = spaceOf(10000);
  const std::string draft = draftOf(2000);
  const Drafter drafter(s.workspace, s.store);
  for (auto _ : state) {
    std::vector<std::string> grounded = {s.workspace.spaceDisplay("acme")};
    if (const auto target = drafter.selectTarget("acme", kToday)) {
      grounded.push_back(target->commitment.description);
      grounded.insert(grounded.end(), target->recentMemory.begin(), target->recentMemory.end());
    }
    benchmark::DoNotOptimize(SuppressGrounding::flags(draft, grounded));
  }
}
BENCHMARK(BM_GroundingFlagsBaseline)->Unit(benchmark::kMillisecond);

// The hosted provider as the app reaches it, served by a local server that answers at once.
struct LocalModel {
  ScriptedModelServer server;
  ScratchFolder meter;
  std::shared_ptr<EgressGuard> provider;
  int calls = 0;

  LocalModel() {
    server.setFallback(ScriptedReply::messages("Ana, the revised quote is attached."));
    renew();
  }
  // The hosted provider stops at 400 calls a day: a fresh meter well before that.
  void count(benchmark::State& state) {
    if (++calls % 300 != 0) return;
    state.PauseTiming();
    renew();
    state.ResumeTiming();
  }
  void renew() {
    std::filesystem::remove(meter.root / "call-meter.json");
    const auto context = test::hostedModelContext(server, meter.root / "call-meter.json");
    provider = ProviderRegistry::pickForFeature(ProviderRegistry::available(context));
  }
};

void BM_Compose(benchmark::State& state) {
  auto& s = everydaySpace();
  LocalModel model;
  const Drafter drafter(s.workspace, s.store);
  for (auto _ : state) {
    benchmark::DoNotOptimize(drafter.compose("acme", kToday, model.provider, {}));
    model.count(state);
  }
}
BENCHMARK(BM_Compose)->Unit(benchmark::kMillisecond);

// Keeps the request compose builds, so the baseline sends exactly that one.
class KeepingProvider final : public ModelProvider {
 public:
  explicit KeepingProvider(ModelProviderPtr wrapped) : wrapped_(std::move(wrapped)) {}
  std::string name() const override { return wrapped_->name(); }
  bool isAvailable() const override { return true; }
  GenResponse complete(const GenRequest& request) override {
    kept = request;
    return wrapped_->complete(request);
  }
  std::optional<GenRequest> kept;

 private:
  ModelProviderPtr wrapped_;
};

void BM_ComposeBaseline(benchmark::State& state) {
  auto& s = everydaySpace();
  LocalModel model;
  const auto keeping = std::make_shared<KeepingProvider>(model.provider);
  Drafter(s.workspace, s.store).compose("acme", kToday, keeping, {});
  const GenRequest request = *keeping->kept;
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.provider->complete(request));
    model.count(state);
  }
}
BENCHMARK(BM_ComposeBaseline)->Unit(benchmark::kMillisecond);

std::string notesOf(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes)
    text += "Gracias por la reunión de hoy; we will send the revised SOW tomorrow. ";
  return text.substr(0, bytes);
}

void BM_DetectLanguage(benchmark::State& state) {
  const std::string text = notesOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(CallLanguage::detect(text));
}
BENCHMARK(BM_DetectLanguage)->Arg(1024)->Arg(100 * 1024);

void BM_DetectLanguageBaseline(benchmark::State& state) {
  const std::string text = notesOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const std::string lower = text::toLower(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
    const auto length = static_cast<int32_t>(lower.size());
    std::size_t words = 0;
    bool inWord = false;
    for (int32_t i = 0; i < length;) {
      UChar32 c;
      U8_NEXT(bytes, i, length, c);
      const bool letter = c >= 0 && u_isalpha(c);
      if (letter && !inWord) ++words;
      inWord = letter;
    }
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_DetectLanguageBaseline)->Arg(1024)->Arg(100 * 1024);

// Arg 0: bytes; arg 1: 0 as drafted, 1 edited in three places.
std::pair<std::string, std::string> draftAndTyped(const benchmark::State& state) {
  const std::string draft = notesOf(static_cast<std::size_t>(state.range(0)));
  std::string typed = draft;
  if (state.range(1) == 1) {
    typed[typed.find("SOW")] = 'X';
    typed.insert(typed.find("we will", typed.size() / 2), "so ");
    typed.erase(typed.rfind("tomorrow"), 9);
  }
  return {draft, typed};
}

void BM_DraftInsertDistance(benchmark::State& state) {
  const auto [draft, typed] = draftAndTyped(state);
  for (auto _ : state) benchmark::DoNotOptimize(EditDistance::levenshtein(draft, typed));
}
BENCHMARK(BM_DraftInsertDistance)
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({100 * 1024, 0})
    ->Args({100 * 1024, 1})
    ->Unit(benchmark::kMillisecond);

void BM_DraftInsertDistanceBaseline(benchmark::State& state) {
  const auto [draft, typed] = draftAndTyped(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(text::characters(draft));
    benchmark::DoNotOptimize(text::characters(typed));
  }
}
BENCHMARK(BM_DraftInsertDistanceBaseline)
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({100 * 1024, 0})
    ->Args({100 * 1024, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

LUMO_BENCH_PAIR("drafting: draft target, 1k commitments, 5 MB notes", "BM_SelectTarget/1000",
                "BM_SelectTargetBaseline/1000");
LUMO_BENCH_PAIR("drafting: draft target, 10k commitments, 5 MB notes", "BM_SelectTarget/10000",
                "BM_SelectTargetBaseline/10000");
LUMO_BENCH_PAIR("drafting: draft target, 100k commitments, 5 MB notes", "BM_SelectTarget/100000",
                "BM_SelectTargetBaseline/100000");
LUMO_BENCH_PAIR("drafting: switch payload + whisper, 10k commitments", "BM_SwapAndWhisper",
                "BM_SelectTargetBaseline/10000");
LUMO_BENCH_PAIR("drafting: grounding flags of a 2,000-character draft", "BM_GroundingFlags",
                "BM_GroundingFlagsBaseline");
LUMO_BENCH_PAIR("drafting: compose against a local server", "BM_Compose", "BM_ComposeBaseline");
LUMO_BENCH_PAIR("calls: language of 1 KB", "BM_DetectLanguage/1024",
                "BM_DetectLanguageBaseline/1024");
LUMO_BENCH_PAIR("calls: language of 100 KB", "BM_DetectLanguage/102400",
                "BM_DetectLanguageBaseline/102400");
