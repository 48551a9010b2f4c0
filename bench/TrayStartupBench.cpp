// Start-up to the mark shown: the delegate's whole launch on a fresh workspace (scaffold,
// settings, status item and menu, hot key, heartbeat), and the bare minimum any tray app
// pays, a tray icon made and shown, each on its own (no ratio: the icon does none of the
// launch's work). Offscreen, in one QApplication.
// Also the launch over a workspace of 200 spaces × 500 commitments, beside the same launch
// over an empty one: nothing of the workspace's size may come before the mark.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <memory>

#include "ScratchFolder.hpp"
#include "app/AppDelegate.hpp"
#include "app/island/LGlyph.hpp"
#include "bench/DayWorkspace.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"

namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "lumo-bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Offscreen has no tray; Qt says so on every icon, which is noise here.
  setenv("QT_LOGGING_RULES", "qt.core.qobject.connect=false", 1);
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

void BM_BareTrayIcon(benchmark::State& state) {
  application();
  for (auto _ : state) {
    QSystemTrayIcon icon(lumo::LGlyph::image("eye", "Lumo")->icon());
    icon.show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(icon.isVisible());
  }
}

void BM_DelegateLaunchToMark(benchmark::State& state) {
  application();
  lumo::ScopedLogCapture quiet([](const std::string&) {});
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<ScratchFolder>();
    lumo::InMemoryDefaults defaults;
    lumo::AppServices services;
    services.workspaceRoot = folder->root / "ws";
    services.defaults = &defaults;
    state.ResumeTiming();
    lumo::AppDelegate delegate(services);
    delegate.applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(delegate.statusItem()->isVisible());
    state.PauseTiming();
    folder.reset();
    state.ResumeTiming();
  }
}

// The launch of an operator who finished onboarding, to the mark shown, over `workspace`.
void launchToMark(benchmark::State& state, const lumo::Workspace& workspace) {
  lumo::writeFileAtomically(workspace.agentDir() / "onboarded.flag", "");
  lumo::ScopedLogCapture quiet([](const std::string&) {});
  for (auto _ : state) {
    lumo::InMemoryDefaults defaults;
    lumo::AppServices services;
    services.workspaceRoot = workspace.root();
    services.defaults = &defaults;
    lumo::AppDelegate delegate(services);
    delegate.applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(delegate.statusItem()->isVisible());
    state.PauseTiming();
    delegate.applicationWillTerminate();
    state.ResumeTiming();
  }
}

void BM_LaunchToMarkAtScale(benchmark::State& state) {
  application();
  const lumo::bench::DayWorkspace day(static_cast<int>(state.range(0)),
                                      static_cast<int>(state.range(1)), 1000);
  launchToMark(state, day.workspace);
}

// Baseline: the same launch over a workspace with nothing in it.
void BM_LaunchToMarkEmpty(benchmark::State& state) {
  application();
  ScratchFolder folder;
  lumo::Workspace workspace(folder.root / "ws");
  workspace.scaffold("ana");
  launchToMark(state, workspace);
}

}  // namespace

BENCHMARK(BM_LaunchToMarkAtScale)->Args({200, 500})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaunchToMarkEmpty)->Unit(benchmark::kMillisecond)->Iterations(5);
LUMO_BENCH_PAIR("tray: launch to the mark, 200 × 500",
                "BM_LaunchToMarkAtScale/200/500/iterations:5", "BM_LaunchToMarkEmpty/iterations:5");

BENCHMARK(BM_BareTrayIcon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelegateLaunchToMark)->Unit(benchmark::kMillisecond);

// The whole launch has no pair: an offscreen tray icon does none of its work, and a ratio
// against it says nothing. Both figures print above; the launch's cost of a large workspace
// is paired with the same launch over an empty one.
