// The first-hour replay over a busy day (10,000 surfaces, 200 spaces) beside a raw
// grouping of the same surfaces into a map; and one ceremony card built, fitted and first
// shown offscreen beside a bare widget of the same size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "app/island/KeyForwardingPanel.hpp"
#include "app/onboarding/CeremonyPanel.hpp"
#include "app/onboarding/OnboardingController.hpp"
#include "kit/shell/OnboardingReplay.hpp"

namespace {

struct Day {
  std::vector<lumo::Observation> observations;
  lumo::OnboardingReplay::SpaceNames spaces;
};

const Day& busyDay() {
  static const Day day = [] {
    Day d;
    for (int s = 0; s < 200; ++s) {
      d.spaces.push_back({"space-" + std::to_string(s), "Space " + std::to_string(s)});
    }
    for (int i = 0; i < 10000; ++i) {
      lumo::Observation o;
      o.at = o.until = "2026-12-12T09:00:00Z";
      if (i % 50) o.space = "space-" + std::to_string(i % 211);  // some unlisted, some none
      o.app = "org.example.app" + std::to_string(i % 9);
      o.appName = "App " + std::to_string(i % 9);
      d.observations.push_back(std::move(o));
    }
    return d;
  }();
  return day;
}

void BM_ReplayBusyDay(benchmark::State& state) {
  const Day& day = busyDay();
  for (auto _ : state) {
    benchmark::DoNotOptimize(lumo::OnboardingReplay::replay(day.observations, day.spaces, 10));
  }
}
BENCHMARK(BM_ReplayBusyDay);

// Baseline: the same surfaces grouped by space into a map, nothing described.
void BM_RawGroupingBusyDay(benchmark::State& state) {
  const Day& day = busyDay();
  for (auto _ : state) {
    std::map<std::string, std::vector<const lumo::Observation*>> groups;
    for (const auto& o : day.observations) groups[o.space.value_or("")].push_back(&o);
    benchmark::DoNotOptimize(groups);
  }
}
BENCHMARK(BM_RawGroupingBusyDay);

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication a(argc, argv);
  return a;
}

void BM_CeremonyCardFirstShow(benchmark::State& state) {
  app();
  const auto folder = std::filesystem::temp_directory_path() / "lumo-bench-ceremony";
  std::filesystem::create_directories(folder / "agent");
  for (auto _ : state) {
    lumo::OnboardingController controller(
        lumo::Workspace(folder), [] { return false; }, [](QWidget*) {}, [](bool) {});
    controller.preview(lumo::CeremonyStep::sealedSet);
    benchmark::DoNotOptimize(controller.panel().window()->grab());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CeremonyCardFirstShow)->Unit(benchmark::kMicrosecond);

// Baseline: a bare top-level widget of the sealed-set card's size, shown and grabbed.
void BM_BareWidgetFirstShow(benchmark::State& state) {
  app();
  for (auto _ : state) {
    QWidget widget;
    widget.resize(lumo::CeremonyPanel::kWidth, 820);
    widget.show();
    benchmark::DoNotOptimize(widget.grab());
  }
}
BENCHMARK(BM_BareWidgetFirstShow)->Unit(benchmark::kMicrosecond);

}  // namespace
