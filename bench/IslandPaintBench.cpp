// One painted frame of the drawer (a 520 × 400 card, with and without the moving blur)
// and of the strip, offscreen, beside grab() of a plain widget of the same size.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <cstdlib>

#include <QApplication>
#include <QWidget>

#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "bench/OffscreenApp.hpp"

namespace {

class Card final : public lumo::IslandCard {
 public:
  QSize sizeHint() const override { return {520, 400}; }
};

// Frames while the spring moves (and the blur is on): the target flips every few frames.
void BM_DrawerFrameMoving(benchmark::State& state) {
  lumo::bench::offscreenApp();
  lumo::NotchIsland drawer;
  drawer.setRenderOffscreen(true);
  auto* card = new Card;
  drawer.presentCard(*card, false, nullptr, nullptr);
  drawer.setRenderOffscreen(false);
  drawer.setState(lumo::NotchState::collapsed);
  drawer.setState(lumo::NotchState::expanded);
  double t = 0;
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 8 == 0) {
      drawer.setState(frame % 16 ? lumo::NotchState::collapsed : lumo::NotchState::expanded);
    }
    drawer.ticker().tick(t += 1.0 / 120);
    benchmark::DoNotOptimize(drawer.panel().grab());
  }
  state.counters["blur"] = drawer.blurRadius();
}
BENCHMARK(BM_DrawerFrameMoving)->Unit(benchmark::kMillisecond);

void BM_DrawerFrameAtRest(benchmark::State& state) {
  lumo::bench::offscreenApp();
  lumo::NotchIsland drawer;
  drawer.setRenderOffscreen(true);
  auto* card = new Card;
  drawer.presentCard(*card, false, nullptr, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(drawer.panel().grab());
}
BENCHMARK(BM_DrawerFrameAtRest)->Unit(benchmark::kMillisecond);

void BM_StripFrame(benchmark::State& state) {
  lumo::bench::offscreenApp();
  lumo::NotchIslandBar strip;
  strip.renderOffscreen = true;
  strip.set({false, 0, false, std::string("drafting the reply to Ana"), false}, 0);
  for (auto _ : state) benchmark::DoNotOptimize(strip.panel().grab());
}
BENCHMARK(BM_StripFrame)->Unit(benchmark::kMillisecond);

// Baseline: grab() of a plain widget of the drawer's size.
void BM_RawGrabPlainWidget(benchmark::State& state) {
  lumo::bench::offscreenApp();
  QWidget plain;
  plain.resize(520, 412);
  for (auto _ : state) benchmark::DoNotOptimize(plain.grab());
}
BENCHMARK(BM_RawGrabPlainWidget)->Unit(benchmark::kMillisecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("island: drawer frame, moving", "BM_DrawerFrameMoving", "BM_RawGrabPlainWidget");
LUMO_BENCH_PAIR("island: drawer frame, at rest", "BM_DrawerFrameAtRest", "BM_RawGrabPlainWidget");
LUMO_BENCH_PAIR("island: strip frame", "BM_StripFrame", "BM_RawGrabPlainWidget");

}  // namespace
