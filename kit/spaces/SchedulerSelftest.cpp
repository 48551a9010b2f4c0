#include "kit/spaces/SchedulerSelftest.hpp"

#include <algorithm>
#include <cmath>
#include <vector>
#include "kit/perception/EventDebouncer.hpp"
#include "kit/perception/LumoScheduler.hpp"
#include "kit/perception/PerceptionGates.hpp"
#include "kit/perception/PerceptionPolicy.hpp"
#include "kit/perception/SignalFrame.hpp"
#include "kit/perception/ThermalGate.hpp"
#include "kit/spaces/SpaceResolver.hpp"

namespace lumo {
namespace {

using Check = std::function<void(const std::string&, bool)>;
using Task = SchedulerTask;

// A check whose body throws fails; the run goes on.
void expect(const Check& check, const std::string& description, const std::function<bool()>& body) {
  bool passed = false;
  try {
    passed = body();
  } catch (...) {
    passed = false;
  }
  check(description, passed);
}

const TaskSet kPlanSet = {Task::contextSample, Task::catchWatch, Task::prepLoop, Task::fileWatch};

SchedulerConfig configE() {
  return SchedulerConfig{SchedulerMode::eventDriven, kPlanSet, 20, 60, 7, 300, 20, 30};
}

SchedulerConfig configP() {
  SchedulerConfig config = configE();
  config.mode = SchedulerMode::pollOnly;
  return config;
}

const PowerSnapshot kNominal{ThermalLevel::nominal, false};
const PowerSnapshot kLowPower{ThermalLevel::nominal, true};

RunMode gate(TaskWeight weight, ThermalLevel thermal, bool lowPower = false) {
  return ThermalGate::decide(weight, PowerSnapshot{thermal, lowPower});
}

SchedulerState stamped(double at, bool contextEvent = false, bool fileEvent = false) {
  SchedulerState state;
  for (auto task : kPlanSet) state.lastRun[task] = at;
  state.pendingContextEvent = contextEvent;
  state.pendingFileEvent = fileEvent;
  return state;
}

TaskSet planned(const SchedulerConfig& config, double now, const PowerSnapshot& power,
                const SchedulerState& state) {
  return LumoScheduler{config}.plan(now, power, state).run;
}

void gateChecks(const Check& check) {
  using L = ThermalLevel;
  using W = TaskWeight;
  const RunMode full = RunMode::full();
  const RunMode suspended = RunMode::suspended();
  expect(check, "gate: nominal runs everything at full", [&] {
    return gate(W::light, L::nominal) == full && gate(W::medium, L::nominal) == full &&
           gate(W::heavy, L::nominal) == full;
  });
  expect(check, "gate: fair keeps light full, eases heavy", [&] {
    return gate(W::light, L::fair) == full && gate(W::heavy, L::fair) == RunMode::relaxed(2);
  });
  expect(check, "gate: serious suspends heavy work",
         [&] { return gate(W::heavy, L::serious) == suspended; });
  expect(check, "gate: critical suspends all but the cheapest sanity work", [&] {
    return gate(W::light, L::critical) == RunMode::relaxed(4) &&
           gate(W::medium, L::critical) == suspended && gate(W::heavy, L::critical) == suspended;
  });
  expect(check, "gate: low-power mode alone suspends heavy, stretches the rest", [&] {
    return gate(W::heavy, L::nominal, true) == suspended &&
           gate(W::light, L::nominal, true) == RunMode::relaxed(2) &&
           gate(W::medium, L::nominal, true) == RunMode::relaxed(3);
  });
  expect(check,
         "gate: composes the STRICTER of thermal and low-power (fair+lowPower ⇒ low-power's "
         "2x for light)",
         [&] { return gate(W::light, L::fair, true) == RunMode::relaxed(2); });
  expect(check,
         "gate: composition never eases a suspend (critical+lowPower medium stays suspended)",
         [&] { return gate(W::medium, L::critical, true) == suspended; });
  expect(check, "gate: RunMode.suspended has infinite multiplier (uniform comparison)", [&] {
    double m = suspended.intervalMultiplier();
    return std::isinf(m) && m > 0;
  });
  expect(check, "thermal: level ordering is nominal<fair<serious<critical",
         [] { return L::nominal < L::fair && L::fair < L::serious && L::serious < L::critical; });
  // The platform's states here are a zone's positions against its trip points.
  expect(check, "thermal: ProcessInfo map is faithful", [] {
    const std::vector<ThermalZoneReading::Trip> trips = {{"passive", 90000}, {"critical", 105000}};
    const std::vector<std::pair<long, L>> cases = {
        {50000, L::nominal}, {86000, L::fair}, {90000, L::serious}, {105000, L::critical}};
    for (const auto& [temperature, level] : cases) {
      if (thermalLevel(ThermalZoneReading{temperature, trips}) != level) return false;
    }
    return true;
  });
}

std::vector<CaptureEvent> burstB() {
  using K = CaptureEvent::Kind;
  return {{K::focus, "w1", 0.0}, {K::value, "w1", 0.05}, {K::value, "w1", 0.1}};
}

void debounceChecks(const Check& check) {
  using K = CaptureEvent::Kind;
  const EventDebouncer debouncer{0.3};
  expect(check, "debounce: a same-window burst collapses to one trigger",
         [&] { return debouncer.coalesce(burstB()).size() == 1; });
  expect(check, "debounce: a distinct window in the burst still fires", [&] {
    auto events = burstB();
    events.push_back({K::focus, "w2", 0.12});
    std::vector<std::string> keys;
    for (const auto& event : debouncer.coalesce(events)) keys.push_back(event.key);
    return keys == std::vector<std::string>{"w1", "w2"};
  });
  expect(check, "debounce: a same-window re-entry after the quiet window fires again", [&] {
    return debouncer.coalesce({{K::focus, "w1", 0.0}, {K::focus, "w1", 1.0}}).size() == 2;
  });
  expect(check, "debounce: a sustained keystroke burst is one trigger (trailing-edge)", [&] {
    std::vector<CaptureEvent> typing;
    for (int i = 0; i < 10; ++i) typing.push_back({K::value, "typing", i / 10.0});
    return debouncer.coalesce(typing).size() == 1;
  });
  expect(check, "debounce: unordered input yields the same result as ordered", [&] {
    auto reversed = burstB();
    std::reverse(reversed.begin(), reversed.end());
    return debouncer.coalesce(reversed) == debouncer.coalesce(burstB());
  });
}

void schedulerChecks(const Check& check) {
  expect(check, "scheduler: sanity poll fires context sample after 60s with no event", [] {
    SchedulerState state = stamped(100);
    state.lastRun[Task::contextSample] = 0;
    return planned(configE(), 61, kNominal, state).contains(Task::contextSample);
  });
  expect(check, "scheduler: no event + within the sanity window ⇒ context sample stays quiet", [] {
    return !planned(configE(), 70, kNominal, stamped(60)).contains(Task::contextSample);
  });
  expect(check, "scheduler: a pending AX event fires the context sample at once", [] {
    return planned(configE(), 61, kNominal, stamped(60, true)).contains(Task::contextSample);
  });
  expect(check, "scheduler: a pending FS event fires the file-watch task at once", [] {
    return planned(configE(), 61, kNominal, stamped(60, false, true)).contains(Task::fileWatch);
  });

  const PowerSnapshot critical{ThermalLevel::critical, false};
  const TaskSet hot = planned(configE(), 10000, critical, stamped(0));
  expect(check, "scheduler: critical thermal suspends the heavy prep loop",
         [&] { return !hot.contains(Task::prepLoop); });
  expect(check, "scheduler: critical thermal suspends the medium catch watcher",
         [&] { return !hot.contains(Task::catchWatch); });
  expect(check, "scheduler: critical thermal still allows the light context sample",
         [&] { return hot.contains(Task::contextSample); });

  const TaskSet saving = planned(configE(), 10000, kLowPower, stamped(0));
  expect(check, "scheduler: low-power mode suspends the heavy prep loop",
         [&] { return !saving.contains(Task::prepLoop); });
  expect(check, "scheduler: low-power mode still runs the medium catch (relaxed, but overdue)",
         [&] { return saving.contains(Task::catchWatch); });

  expect(check, "scheduler: A7 — dormant screenOCR never runs (absent from config)",
         [] { return !planned(configE(), 10000, kNominal, stamped(0)).contains(Task::screenOCR); });
  SchedulerConfig withOCR = configE();
  withOCR.enabled.insert(Task::screenOCR);
  expect(check, "scheduler: explicitly-enabled screenOCR runs under nominal power when due",
         [&] { return planned(withOCR, 10000, kNominal, stamped(0)).contains(Task::screenOCR); });
  expect(check,
         "scheduler: explicitly-enabled screenOCR STILL suspends under thermal pressure (heavy)",
         [&] {
           const PowerSnapshot serious{ThermalLevel::serious, false};
           return !planned(withOCR, 10000, serious, stamped(0)).contains(Task::screenOCR);
         });

  SchedulerState polled;
  polled.lastRun[Task::contextSample] = 60;
  polled.pendingContextEvent = true;
  expect(check, "scheduler: pollOnly ignores a pending event before the poll interval",
         [&] { return !planned(configP(), 65, kNominal, polled).contains(Task::contextSample); });
  expect(check, "scheduler: pollOnly fires the context sample on its 20s cadence",
         [&] { return planned(configP(), 81, kNominal, polled).contains(Task::contextSample); });

  expect(check, "scheduler: advance stamps lastRun and clears the consumed context event", [] {
    SchedulerState next = LumoScheduler::advance(stamped(60, true), {Task::contextSample}, 61);
    return next.lastRun.at(Task::contextSample) == 61 && !next.pendingContextEvent;
  });
  expect(check, "scheduler: nextWake is bounded by the sanity interval", [] {
    return LumoScheduler{configE()}.plan(70, kNominal, stamped(60)).nextWake <= 130.001;
  });
}

// Two spaces told apart by a domain (the first) and a title naming the other (the second).
const char* const kFirstSpace = "northwind";
const char* const kSecondSpace = "bluefin";

std::vector<SpaceSignals> paritySignals() {
  return {{kFirstSpace, {"northwind.example"}, {"Northwind"}, {}, {}, 1.0},
          {kSecondSpace, {"bluefin.example"}, {"Bluefin"}, {}, {}, 1.0}};
}

// Three places, 10 s apart, each captured three times 0.05 s apart; every capture also
// raises an event keyed by what it shows.
struct Capture {
  SignalFrame frame;
  CaptureEvent event;
};

std::vector<Capture> parityCorpus() {
  SignalFrame first;
  first.appBundleID = "com.google.Chrome";
  first.domain = "northwind.example";
  SignalFrame second;
  second.appBundleID = "com.google.Chrome";
  second.windowTitle = "Bluefin roadmap — Notion";
  const std::vector<std::pair<double, SignalFrame>> places = {
      {0, first}, {10, second}, {20, first}};
  std::vector<Capture> corpus;
  for (const auto& [start, frame] : places) {
    std::string key =
        frame.appBundleID + "|" + frame.windowTitle.value_or("") + "|" + frame.domain.value_or("");
    for (int i = 0; i < 3; ++i) {
      double at = start + i * 0.05;
      auto kind = i == 0 ? CaptureEvent::Kind::focus : CaptureEvent::Kind::value;
      corpus.push_back({frame, CaptureEvent{kind, key, at}});
    }
  }
  return corpus;
}

// The frames the event-driven loop samples: one per surviving event, taken at its time.
std::vector<SignalFrame> eventDrivenFrames(const std::vector<Capture>& corpus) {
  std::vector<CaptureEvent> events;
  for (const auto& capture : corpus) events.push_back(capture.event);
  std::vector<SignalFrame> sampled;
  for (const auto& event : EventDebouncer{0.3}.coalesce(events)) {
    for (const auto& capture : corpus) {
      if (capture.event.at == event.at) sampled.push_back(capture.frame);
    }
  }
  return sampled;
}

// The spaces a run of frames switches to, each switch once.
std::vector<std::string> attribution(const std::vector<SignalFrame>& frames) {
  const auto signals = paritySignals();
  SwitchDecision prior = SwitchDecision::coldStart();
  std::vector<std::string> switches;
  for (const auto& frame : frames) {
    prior = SpaceResolver::resolveTraced(frame, signals, prior, PerceptionPolicy::defaultPolicy(),
                                         ResolverConfig::defaultConfig())
                .first;
    if (const auto* to = prior.as<SwitchDecision::SwitchTo>()) {
      if (switches.empty() || switches.back() != to->spaceID) switches.push_back(to->spaceID);
    }
  }
  return switches;
}

void parityChecks(const Check& check) {
  const auto corpus = parityCorpus();
  std::vector<SignalFrame> polled;
  for (const auto& capture : corpus) polled.push_back(capture.frame);

  expect(check, "parity: event-driven capture collapses the 9-frame corpus to 3 (one per place)",
         [&] {
           const auto sampled = eventDrivenFrames(corpus);
           return sampled.size() == 3 && sampled[0] == corpus[0].frame &&
                  sampled[1] == corpus[3].frame && sampled[2] == corpus[6].frame;
         });
  expect(check,
         std::string("parity: the poll path attributes ") + kFirstSpace + "→" + kSecondSpace + "→" +
             kFirstSpace,
         [&] {
           return attribution(polled) ==
                  std::vector<std::string>{kFirstSpace, kSecondSpace, kFirstSpace};
         });
  expect(check, "parity: event-driven attribution is IDENTICAL to the poll path",
         [&] { return attribution(eventDrivenFrames(corpus)) == attribution(polled); });
}

void wiringChecks(const Check& check) {
  const SchedulerConfig off = SchedulerConfig::live(false, true);
  const SchedulerConfig on = SchedulerConfig::live(true, true);
  expect(check, "wire: flag OFF selects the legacy pollOnly mode",
         [&] { return off.mode == SchedulerMode::pollOnly; });
  expect(check, "wire: pollOnly reproduces MacContextProvider's 20s context poll",
         [&] { return off.contextSampleInterval == 20; });
  expect(check, "wire: pollOnly reproduces startCatchWatcher's 7s sweep",
         [&] { return off.catchInterval == 7; });
  expect(check, "wire: pollOnly reproduces FileWatchProducer's 20s stat-walk",
         [&] { return off.fileWatchInterval == 20; });
  expect(check, "wire: pollOnly reproduces startDistillLoop's ~3h batch cadence",
         [&] { return off.prepInterval == 10800; });
  expect(check, "wire: flag ON selects event-driven mode",
         [&] { return on.mode == SchedulerMode::eventDriven; });
  expect(check, "wire: event-driven context sample uses the 60s sanity fallback interval",
         [&] { return on.sanityInterval == 60; });
  expect(check, "wire: A7 — screenOCR is absent from the live config regardless of flag", [&] {
    return !on.enabled.contains(Task::screenOCR) && !off.enabled.contains(Task::screenOCR);
  });
  expect(check, "wire: fileWatch is present only when LUMO_WATCH is configured", [&] {
    return on.enabled.contains(Task::fileWatch) &&
           !SchedulerConfig::live(true, false).enabled.contains(Task::fileWatch);
  });

  expect(check, "wire: blind ⇒ NO tasks run at all (every loop's old `guard !blinded`)",
         [] { return PerceptionGate::permitted(kPlanSet, true, false).empty(); });
  expect(check, "wire: blind wins even with AX granted",
         [] { return PerceptionGate::permitted(kPlanSet, true, true).empty(); });
  expect(check, "wire: no-AX drops the AX-text capture (context sample) but keeps non-AX tasks",
         [] {
           TaskSet expected = kPlanSet;
           expected.erase(Task::contextSample);
           return PerceptionGate::permitted(kPlanSet, false, false) == expected;
         });
  expect(check, "wire: no-AX also silences screenOCR if it were ever enabled", [] {
    return PerceptionGate::permitted({Task::screenOCR, Task::catchWatch}, false, false) ==
           TaskSet{Task::catchWatch};
  });
  expect(check, "wire: granted + not blind ⇒ the plan runs unchanged",
         [] { return PerceptionGate::permitted(kPlanSet, false, true) == kPlanSet; });

  expect(check, "wire: incremental hook fires only with flag ON + provider present + not blind",
         [] { return IncrementalDistillGate::shouldFire(true, true, false); });
  expect(check, "wire: flag OFF ⇒ NO incremental hook (legacy batch-only path)",
         [] { return !IncrementalDistillGate::shouldFire(false, true, false); });
  expect(check, "wire: no provider ⇒ NO incremental hook (nothing to call)",
         [] { return !IncrementalDistillGate::shouldFire(true, false, false); });
  expect(check, "wire: blind ⇒ NO incremental hook (capture is off)",
         [] { return !IncrementalDistillGate::shouldFire(true, true, true); });

  SchedulerState evented;
  evented.lastRun[Task::contextSample] = 60;
  evented.pendingContextEvent = true;
  expect(check, "wire: flag OFF ignores a pending AX event before the 20s poll (pollOnly, legacy)",
         [&] { return !planned(off, 70, kNominal, evented).contains(Task::contextSample); });
  expect(check, "wire: flag OFF still fires the context sample on its legacy 20s cadence",
         [&] { return planned(off, 81, kNominal, evented).contains(Task::contextSample); });
  expect(check, "wire: blind ⇒ even a due/evented plan yields no executable capture", [&] {
    SchedulerState state;
    state.lastRun[Task::contextSample] = 0;
    state.pendingContextEvent = true;
    TaskSet plan = planned(on, 61, kNominal, state);
    return plan.contains(Task::contextSample) &&
           PerceptionGate::permitted(plan, true, true).empty();
  });
}

}  // namespace

void runSchedulerSelftest(const std::function<void(const std::string&, bool)>& check) {
  gateChecks(check);
  debounceChecks(check);
  schedulerChecks(check);
  parityChecks(check);
  wiringChecks(check);
}

}  // namespace lumo
