// Start-up to the mark shown: the delegate's whole launch on a fresh workspace (scaffold,
// settings, status item and menu, hot key, heartbeat) beside the bare minimum any tray app
// pays, a tray icon made and shown. Offscreen, in one QApplication.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <memory>

#include "ScratchFolder.hpp"
#include "app/AppDelegate.hpp"
#include "app/island/LGlyph.hpp"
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

}  // namespace

BENCHMARK(BM_BareTrayIcon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelegateLaunchToMark)->Unit(benchmark::kMillisecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("tray: launch to the mark", "BM_DelegateLaunchToMark", "BM_BareTrayIcon");
