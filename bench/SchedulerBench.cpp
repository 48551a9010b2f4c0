// The perception loop's pacing: one plan per tick and one debounce per flush.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>
#include "bench/BenchPairs.hpp"
#include "kit/perception/EventDebouncer.hpp"
#include "kit/perception/LumoScheduler.hpp"
#include "kit/perception/PerceptionGates.hpp"

namespace {

using namespace lumo;

SchedulerConfig everyTask() {
  auto config = SchedulerConfig::live(true, true);
  config.enabled.insert(SchedulerTask::screenOCR);
  return config;
}

// Every task enabled and never run, so every one is due.
void BM_PlanTickAllDue(benchmark::State& state) {
  const LumoScheduler scheduler{everyTask()};
  const SchedulerState memory;
  double now = 1000;
  for (auto _ : state) {
    auto plan = scheduler.plan(now, PowerSnapshot::nominal, memory);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanTickAllDue);

// Baseline: the same due test and wake minimum as a plain loop over five stamps.
void BM_PlanTickRawLoop(benchmark::State& state) {
  const std::vector<std::pair<double, double>> tasks = {
      {60, std::numeric_limits<double>::lowest()},
      {7, std::numeric_limits<double>::lowest()},
      {10800, std::numeric_limits<double>::lowest()},
      {20, std::numeric_limits<double>::lowest()},
      {30, std::numeric_limits<double>::lowest()}};
  double now = 1000;
  for (auto _ : state) {
    std::array<bool, 5> due{};
    double wake = now + 60;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const auto& [interval, lastRun] = tasks[i];
      due[i] = lastRun + interval <= now;
      wake = std::min(wake, due[i] ? now + interval : lastRun + interval);
    }
    benchmark::DoNotOptimize(due);
    benchmark::DoNotOptimize(wake);
  }
}
BENCHMARK(BM_PlanTickRawLoop);

// A burst of typing: 10,000 events of one field, 1 ms apart, flushed at once.
std::vector<CaptureEvent> burst() {
  std::vector<CaptureEvent> events;
  for (int i = 0; i < 10000; ++i) {
    events.push_back({CaptureEvent::Kind::value, "pid:412|Inbox", i * 0.001});
  }
  return events;
}

void BM_DebounceBurst10k(benchmark::State& state) {
  const auto events = burst();
  const EventDebouncer debouncer{0.3};
  for (auto _ : state) {
    auto kept = debouncer.coalesce(events);
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(events.size()));
}
BENCHMARK(BM_DebounceBurst10k);

// Baseline: one hash-map store per event of the same keys and times.
void BM_DebounceRawHashMap(benchmark::State& state) {
  const auto events = burst();
  for (auto _ : state) {
    std::unordered_map<std::string, double> lastSeen;
    for (const auto& event : events) lastSeen[event.key] = event.at;
    benchmark::DoNotOptimize(lastSeen);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(events.size()));
}
BENCHMARK(BM_DebounceRawHashMap);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("scheduler: plan a tick, all due", "BM_PlanTickAllDue", "BM_PlanTickRawLoop");
LUMO_BENCH_PAIR("debouncer: a burst of 10,000", "BM_DebounceBurst10k", "BM_DebounceRawHashMap");

}  // namespace
