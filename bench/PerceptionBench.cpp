// The perception loop's per-frame work: frame handling against the raw resolve, redact
// and trace it is made of; the window-text walk against a plain recursive read; a burst
// of events through the loop's debounce against the debouncer alone.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.hpp"
#include "kit/base/Log.hpp"
#include "kit/guards/Redactor.hpp"
#include "kit/perception/EventDebouncer.hpp"
#include "kit/perception/PerceptionLoop.hpp"
#include "kit/perception/WindowTextWalker.hpp"
#include "kit/perception/test/TreeNode.hpp"
#include "kit/shell/FrameHandler.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace {

using namespace lumo;

// A workspace of n spaces, each known by its own host.
void populate(const Workspace& workspace, int spaces) {
  workspace.scaffold("Ana");
  SignalsStore store(workspace);
  for (int i = 0; i < spaces; ++i) {
    const auto id = "space-" + std::to_string(i);
    workspace.ensureSpace(id, "Space " + std::to_string(i), "client", CloudPolicy::redacted);
    store.save({id, {"host" + std::to_string(i) + ".example"}, {}, {}, {}, 1.0});
  }
  // Signals files younger than the cache's settle window are re-read on every frame;
  // measure the steady state, as on a machine whose spaces were set up earlier.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
}

SignalFrame frame() {
  return {"firefox",
          "Firefox",
          "Board — host7.example — Mozilla Firefox",
          "host7.example",
          std::nullopt,
          std::string(1200, 'w') + " sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123"};
}

void BM_HandleFrame(benchmark::State& state) {
  ScratchFolder scratch;
  Workspace workspace(scratch.root);
  populate(workspace, static_cast<int>(state.range(0)));
  ScopedLogCapture quiet([](const std::string&) {});
  const ManualClock clock(std::chrono::system_clock::now());  // one run, merged
  FrameHandler::Hooks hooks;
  hooks.providers = [] { return GuardedProviders{}; };
  FrameHandler handler(workspace, DayJournal(workspace), hooks, clock);
  const auto f = frame();
  for (auto _ : state) handler.handle(f);
}
BENCHMARK(BM_HandleFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Baseline: the resolution, the two redactions and the trace line alone.
void BM_HandleFrameRaw(benchmark::State& state) {
  ScratchFolder scratch;
  Workspace workspace(scratch.root);
  populate(workspace, static_cast<int>(state.range(0)));
  SignalsCache signals(workspace);
  const TraceLog trace(workspace);
  const auto f = frame();
  auto prior = SwitchDecision::coldStart();
  for (auto _ : state) {
    auto [decision, t] =
        SpaceResolver::resolveTraced(f, signals.all(), prior, PerceptionPolicy::defaultPolicy(),
                                     ResolverConfig::defaultConfig(), "now");
    prior = decision;
    t.title = Redactor::shared().scrub(*f.windowTitle);
    auto text = Redactor::shared().scrub(*f.axText);
    benchmark::DoNotOptimize(text);
    trace.append(t);
  }
}
BENCHMARK(BM_HandleFrameRaw)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A window of 350 elements: a toolbar of buttons, then panes of labels.
test::TreeNode window350() {
  test::TreeNode window = test::label("Quarterly plan");
  test::TreeNode toolbar;
  toolbar.role = NodeRole::toolbar;
  for (int i = 0; i < 10; ++i) toolbar.children.push_back(test::label("Tool " + std::to_string(i)));
  window.children.push_back(toolbar);
  for (int p = 0; p < 17; ++p) {
    test::TreeNode pane;
    for (int i = 0; i < 19; ++i) {
      pane.children.push_back(test::label("Row " + std::to_string(p) + "." + std::to_string(i)));
    }
    window.children.push_back(pane);
  }
  return window;
}

void BM_WalkWindow350(benchmark::State& state) {
  const auto tree = window350();
  for (auto _ : state) {
    test::TreeNodeView view(tree);
    auto text = WindowTextWalker::windowText(view, 100000, 350);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WalkWindow350);

// Baseline: read every element's three texts and join them, depth first, no rules.
void plainRead(AccessibleNode& node, std::string& out) {
  node.role();
  for (const auto& t : {node.value(), node.title(), node.description()}) {
    if (t) out += *t + "\n";
  }
  for (std::size_t i = 0; i < node.childCount(); ++i) plainRead(*node.child(i), out);
}

void BM_WalkWindow350Raw(benchmark::State& state) {
  const auto tree = window350();
  for (auto _ : state) {
    test::TreeNodeView view(tree);
    std::string out;
    plainRead(view, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WalkWindow350Raw);

// A host whose timers and sources do nothing: only the loop's own bookkeeping runs.
struct IdleHost : PerceptionLoopHost {
  double uptime() override { return 0; }
  PowerSnapshot power() override { return PowerSnapshot::nominal; }
  bool accessibilityTrusted() override { return true; }
  bool blinded() override { return false; }
  bool eventLoopEnabled() override { return true; }
  void armSleep(double) override {}
  void cancelSleep() override {}
  void armFlush(double) override {}
  void startEventSources(bool) override {}
  void observe(int) override {}
  std::optional<int> frontmostPid() override { return std::nullopt; }
  void sampleContext(std::function<void(std::optional<SignalFrame>)>) override {}
  bool catchSweepOnce() override { return true; }
  void runDistill(std::function<void()>) override {}
  void fileWatchTick() override {}
};

std::vector<CaptureEvent> events1000() {
  std::vector<CaptureEvent> events;
  for (int i = 0; i < 1000; ++i) {
    events.push_back(
        {CaptureEvent::Kind::value, "pid:412|Inbox " + std::to_string(i % 7), i * 0.001});
  }
  return events;
}

void BM_AppendAndFlush1000(benchmark::State& state) {
  IdleHost host;
  PerceptionLoop loop(host, [](const SignalFrame&) {});
  const auto events = events1000();
  for (auto _ : state) {
    for (const auto& e : events) loop.appendAndDebounce(e);
    loop.flushContextEvents();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AppendAndFlush1000);

// Baseline: the debouncer over the same events.
void BM_AppendAndFlush1000Raw(benchmark::State& state) {
  const auto events = events1000();
  const EventDebouncer debouncer{0.3};
  for (auto _ : state) {
    std::vector<CaptureEvent> pending;
    for (const auto& e : events) pending.push_back(e);
    auto kept = debouncer.coalesce(pending);
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_AppendAndFlush1000Raw);

}  // namespace
