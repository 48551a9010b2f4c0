// One painted frame of the drawer (a 520 × 400 card, with and without the moving blur)
// and of the strip, offscreen on a 2560 × 1600 screen at scale 2 (where a moving frame must
// take under 4 ms), each beside a plain frame of the same size in the same run.
#include <benchmark/benchmark.h>
#include "bench/BenchPairs.hpp"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchIslandBar.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/NotchShapeView.hpp"
#include "bench/OffscreenApp.hpp"

namespace {

// The program's one application, on the offscreen platform with one screen of 2560 × 1600
// pixels at scale 2.
QApplication& hiDpiApp() {
  static QApplication& app = []() -> QApplication& {
    const auto config = std::filesystem::temp_directory_path() /
                        ("lumo-bench-screen-" + std::to_string(getpid()) + ".json");
    std::ofstream(config) << R"({"screens":[{"name":"bench","x":0,"y":0,"width":1280,)"
                             R"("height":800,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})";
    const std::string platform = "offscreen:configfile=" + config.string();
    QApplication& made = lumo::bench::offscreenApp(platform.c_str());
    std::filesystem::remove(config);
    return made;
  }();
  return app;
}

class Card final : public lumo::IslandCard {
 public:
  QSize sizeHint() const override { return {520, 400}; }
};

// Frames while the spring moves (and the blur is on): the target flips every few frames.
void BM_DrawerFrameMoving(benchmark::State& state) {
  hiDpiApp();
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
  state.counters["scale"] = drawer.panel().devicePixelRatio();
}
BENCHMARK(BM_DrawerFrameMoving)->Unit(benchmark::kMillisecond);

// The processor time the calling thread has used, in milliseconds.
double threadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Whole motions as a person meets them: each iteration opens (argument 0) or closes (1) the
// drawer from rest over a fresh card and runs the spring to rest, so every copy a real
// motion makes is paid. The slowest frame is the figure that counts (each must take under
// 4 ms); its processor time tells the frame's own work from a machine that was busy.
void BM_DrawerWholeMotion(benchmark::State& state) {
  hiDpiApp();
  const bool opening = state.range(0) == 0;
  lumo::NotchIsland drawer;
  double t = 0;
  double slowest = 0;
  double slowestCpu = 0;
  double slowestStart = 0;
  int frames = 0;
  const auto settle = [&] {
    while (drawer.ticker().isRunning()) {
      drawer.ticker().tick(t += 1.0 / 120);
      drawer.panel().grab();
    }
  };
  // One motion each way first: what the process sets up once (fonts, styles) is not a
  // motion's cost.
  drawer.presentCard(*new Card, false, nullptr, nullptr);
  settle();
  drawer.setState(lumo::NotchState::collapsed);
  settle();
  for (auto _ : state) {
    state.PauseTiming();
    drawer.setRenderOffscreen(true);
    auto* card = new Card;
    drawer.presentCard(*card, false, nullptr, nullptr);
    drawer.setState(lumo::NotchState::collapsed);  // at rest, closed
    drawer.setRenderOffscreen(false);
    if (!opening) {
      drawer.setState(lumo::NotchState::expanded);
      settle();
      drawer.panel().grab();  // at rest, open, as the person saw it
    }
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    drawer.setState(opening ? lumo::NotchState::expanded : lumo::NotchState::collapsed);
    const std::chrono::duration<double, std::milli> started =
        std::chrono::steady_clock::now() - begin;
    slowestStart = std::max(slowestStart, started.count());
    while (drawer.ticker().isRunning()) {
      const auto start = std::chrono::steady_clock::now();
      const double cpu = threadMs();
      drawer.ticker().tick(t += 1.0 / 120);
      benchmark::DoNotOptimize(drawer.panel().grab());
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      slowest = std::max(slowest, took.count());
      slowestCpu = std::max(slowestCpu, threadMs() - cpu);
      ++frames;
    }
  }
  state.counters["frames/motion"] = static_cast<double>(frames) / state.iterations();
  state.counters["slowest frame ms"] = slowest;
  state.counters["slowest frame cpu ms"] = slowestCpu;
  state.counters["start call ms"] = slowestStart;
}
BENCHMARK(BM_DrawerWholeMotion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DrawerFrameAtRest(benchmark::State& state) {
  hiDpiApp();
  lumo::NotchIsland drawer;
  drawer.setRenderOffscreen(true);
  auto* card = new Card;
  drawer.presentCard(*card, false, nullptr, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(drawer.panel().grab());
}
BENCHMARK(BM_DrawerFrameAtRest)->Unit(benchmark::kMillisecond);

void BM_StripFrame(benchmark::State& state) {
  hiDpiApp();
  lumo::NotchIslandBar strip;
  strip.renderOffscreen = true;
  strip.set({false, 0, false, std::string("drafting the reply to Ana"), false}, 0);
  for (auto _ : state) benchmark::DoNotOptimize(strip.panel().grab());
}
BENCHMARK(BM_StripFrame)->Unit(benchmark::kMillisecond);

// Baseline: grab() of a plain widget of the drawer's size.
void BM_RawGrabPlainWidget(benchmark::State& state) {
  hiDpiApp();
  QWidget plain;
  plain.resize(520, 412);
  for (auto _ : state) benchmark::DoNotOptimize(plain.grab());
}
BENCHMARK(BM_RawGrabPlainWidget)->Unit(benchmark::kMillisecond);

// The least a moving frame of the drawer must draw: its black rounded shape, and over it
// the card's content, blurred beforehand, at the frame's opacity.
class PlainMovingFrame final : public QWidget {
 public:
  PlainMovingFrame() {
    resize(520, 412);
    const double scale = devicePixelRatio();
    content_ = QPixmap(QSize(520, 400) * scale);
    content_.setDevicePixelRatio(scale);
    content_.fill(Qt::transparent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(lumo::NotchShapeView::path(rect(), 13, 13), Qt::black);
    p.setOpacity(0.8);
    p.drawPixmap(0, 12, content_);
  }

 private:
  QPixmap content_;
};

// Baseline for the moving frame: grab() of that plain frame. The plain widget above draws
// neither the shape nor any content, less than a moving frame must.
void BM_RawGrabMovingFrame(benchmark::State& state) {
  hiDpiApp();
  PlainMovingFrame plain;
  for (auto _ : state) benchmark::DoNotOptimize(plain.grab());
}
BENCHMARK(BM_RawGrabMovingFrame)->Unit(benchmark::kMillisecond);

// Baseline for a whole motion: a fresh plain frame (its content copied once) grabbed for
// as many frames as the drawer's motion (opening: argument 0, closing: 1) takes.
void BM_RawWholeMotion(benchmark::State& state) {
  hiDpiApp();
  const bool opening = state.range(0) == 0;
  lumo::NotchIsland drawer;  // only to count the frames of one motion
  drawer.setRenderOffscreen(true);
  drawer.presentCard(*new Card, false, nullptr, nullptr);
  drawer.setState(opening ? lumo::NotchState::collapsed : lumo::NotchState::expanded);
  drawer.setRenderOffscreen(false);
  drawer.setState(opening ? lumo::NotchState::expanded : lumo::NotchState::collapsed);
  double t = 0;
  int frames = 0;
  for (; drawer.ticker().isRunning(); ++frames) drawer.ticker().tick(t += 1.0 / 120);
  for (auto _ : state) {
    PlainMovingFrame plain;
    for (int i = 0; i < frames; ++i) benchmark::DoNotOptimize(plain.grab());
  }
  state.counters["frames/motion"] = frames;
}
BENCHMARK(BM_RawWholeMotion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("island: drawer frame, moving", "BM_DrawerFrameMoving", "BM_RawGrabMovingFrame");
LUMO_BENCH_PAIR("island: drawer, a whole opening from rest", "BM_DrawerWholeMotion/0",
                "BM_RawWholeMotion/0");
LUMO_BENCH_PAIR("island: drawer, a whole closing from rest", "BM_DrawerWholeMotion/1",
                "BM_RawWholeMotion/1");
LUMO_BENCH_PAIR("island: drawer frame, at rest", "BM_DrawerFrameAtRest", "BM_RawGrabPlainWidget");
LUMO_BENCH_PAIR("island: strip frame", "BM_StripFrame", "BM_RawGrabPlainWidget");

}  // namespace
