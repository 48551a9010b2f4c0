// One live context sample of a 350-element window (the window probe under the test
// display) beside a raw libatspi walk of the same elements. Needs the test session
// (scripts/run-tests starts it; run this program inside one).
#include <atspi/atspi.h>
#include <benchmark/benchmark.h>

#include <QThread>
#include <future>

#include "app/platform/atspi/AtSpiReader.hpp"
#include "app/platform/atspi/AtSpiWorker.hpp"
#include "bench/BenchPairs.hpp"
#include "bench/ProbeSession.hpp"

namespace {

using namespace lumo;

template <class F>
auto onWorker(F f) {
  return AtSpiWorker::shared().call(std::move(f));
}

// Baseline: role, name, description and text of the same 350 elements, no rules.
void rawWalk(AtspiAccessible* a, int& left) {
  if (left-- <= 0) return;
  atspi_accessible_get_role(a, nullptr);
  g_free(atspi_accessible_get_name(a, nullptr));
  g_free(atspi_accessible_get_description(a, nullptr));
  if (AtspiText* t = atspi_accessible_get_text_iface(a)) {
    g_free(atspi_text_get_text(t, 0, 4096, nullptr));
    g_object_unref(t);
  }
  const int n = atspi_accessible_get_child_count(a, nullptr);
  for (int i = 0; i < n && left > 0; ++i) {
    if (AtspiAccessible* c = atspi_accessible_get_child_at_index(a, i, nullptr)) {
      rawWalk(c, left);
      g_object_unref(c);
    }
  }
}

// The raw walk of the probe's first window, on the worker.
void rawSample(int pid) {
  onWorker([pid] {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
      AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
      if (!app) continue;
      if (static_cast<int>(atspi_accessible_get_process_id(app, nullptr)) == pid) {
        if (AtspiAccessible* frame = atspi_accessible_get_child_at_index(app, 0, nullptr)) {
          int left = 350;
          rawWalk(frame, left);
          g_object_unref(frame);
        }
      }
      g_object_unref(app);
    }
    g_object_unref(desktop);
    return 0;
  });
}

// The probe's 400 labels, once its tree is on the bus.
struct Session : bench::ProbeSession {
  Session() : ProbeSession(QStringList{"--title", "Bench", "--many", "400"}) {
    if (!probe) return;
    probe->activate();
    for (int i = 0; i < 100; ++i) {  // until its tree is on the bus
      if (onWorker([pid = probe->pid()] {
            return AtSpiReader(pid, AtSpiBudget::lasting(std::chrono::seconds(30)))
                .focusedWindowText(pid, 100000, 350)
                .has_value();
          })) {
        // Both walks once before timing: the probe builds its accessible objects on first
        // use, and neither side should pay for that.
        rawSample(probe->pid());
        return;
      }
      QThread::msleep(100);
    }
    probe.reset();
  }
};

Session& session() {
  static Session s;
  return s;
}

void liveSample(int pid) {
  auto text = onWorker([pid] {
    return AtSpiReader(pid, AtSpiBudget::lasting(std::chrono::seconds(30)))
        .focusedWindowText(pid, 100000, 350);
  });
  benchmark::DoNotOptimize(text);
}

// Both sides of the pair run with the same settings: a sample is a third of a second of
// round trips, so no estimate of the iteration count is needed.
void sampleRow(benchmark::internal::Benchmark* row) {
  row->Unit(benchmark::kMillisecond)
      ->Iterations(2)
      ->Repetitions(6)
      ->ComputeStatistics("p99",
                          [](const std::vector<double>& v) {
                            auto s = v;
                            std::sort(s.begin(), s.end());
                            return s[static_cast<std::size_t>(0.99 * (s.size() - 1))];
                          })
      ->ComputeStatistics("p50", [](const std::vector<double>& v) {
        auto s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
      });
}

// Each timed walk follows an untimed walk of the other kind, so neither side is measured
// in a state the other left (the bus, the probe and the machine drift between runs).
void BM_LiveSample350(benchmark::State& state) {
  if (!session().probe) return state.SkipWithError("needs the test display and AT-SPI bus");
  const int pid = session().probe->pid();
  for (auto _ : state) {
    state.PauseTiming();
    rawSample(pid);
    state.ResumeTiming();
    liveSample(pid);
  }
}
BENCHMARK(BM_LiveSample350)->Apply(sampleRow);

void BM_LiveSample350Raw(benchmark::State& state) {
  if (!session().probe) return state.SkipWithError("needs the test display and AT-SPI bus");
  const int pid = session().probe->pid();
  for (auto _ : state) {
    state.PauseTiming();
    liveSample(pid);
    state.ResumeTiming();
    rawSample(pid);
  }
}
BENCHMARK(BM_LiveSample350Raw)->Apply(sampleRow);

LUMO_BENCH_PAIR("AT-SPI tree walk, 350 elements", "BM_LiveSample350/iterations:2/repeats:6",
                "BM_LiveSample350Raw/iterations:2/repeats:6");

}  // namespace
