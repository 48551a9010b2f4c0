// How long one paste holds Lumo's main thread: the typist's insert into a Qt line edit of
// another process that takes no accessible write (a web form, a terminal), so the reply goes
// by Control+V through the borrowed clipboard, with every check and the read-back. As in the
// app, the insert runs on the typist's worker while the main thread runs its event loop and
// takes only the clipboard steps the worker hands it. The main thread's hold is what its
// 1 ms timer lost while the paste ran: every gap between two ticks beyond the interval,
// summed ("hold", the iteration time); the longest single gap is "stall_ms", and the whole
// paste as the field sees it "paste_ms". Beside it the raw path: the clipboard set,
// Control+V through XTest, and the field polled until it shows the text, all on the main
// thread. Each iteration puts the field back untimed. The goal is a hold of at most about
// half a second per paste; a 100 KB reply into a text view is measured the same way. Needs the test
// session (scripts/run-tests starts it; run this program inside one).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "app/platform/inserter/XTestKeys.hpp"
#include "bench/BenchPairs.hpp"
#include "bench/StallGauge.hpp"
#include "bench/TypistSession.hpp"

namespace {

using namespace lumo;
using bench::StallGauge;

const std::string kReply = " thanks, Friday works for the review.";

bench::TypistSession& session() {
  static bench::TypistSession s(
      QStringList{"--title", "Paste hold bench", "--paste-only", "Hi,", "--focus-edit"});
  return s;
}

// The insert on a worker of its own while the main thread runs its loop, as the app's
// typist does; back once it is done.
InsertOutcome insertOffMain(AccessibilityInserter& inserter, const InsertTarget& target,
                            const std::string& reply = kReply) {
  std::optional<InsertOutcome> outcome;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      outcome = inserter.insert(reply, target);
    } catch (const std::exception&) {
      outcome = InsertOutcome::noField("threw");
    }
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  return *outcome;
}

void BM_PasteHold(benchmark::State& state) {
  auto& s = session();
  if (!s.target) return state.SkipWithError("needs the test display and AT-SPI bus");
  double stall = 0;
  double wall = 0;
  for (auto _ : state) {
    if (!s.reset()) return state.SkipWithError("the probe did not come back");
    StallGauge gauge;
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = insertOffMain(*s.inserter, *s.target);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(gauge.heldMs() / 1000.0);
    stall = std::max(stall, gauge.longestMs());
    wall += took.count();
    if (!outcome.as<InsertOutcome::Inserted>()) return state.SkipWithError("the paste failed");
  }
  state.counters["stall_ms"] = stall;
  state.counters["paste_ms"] =
      wall / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// A 100 KB reply into a Qt text view that takes accessible writes: the write, the read-back
// and every check on the worker; the main thread's hold as above. The view is put back
// untimed after each.
const std::string& longReply() {
  static const std::string text = [] {
    std::string out;
    for (int line = 0; out.size() < 100 * 1024; ++line)
      out += "\nline " + std::to_string(line) + " of the long reply, nothing more to it.";
    return out;
  }();
  return text;
}

void BM_LongReplyHold(benchmark::State& state) {
  static bench::TypistSession s(
      QStringList{"--title", "Long reply hold bench", "--plain", "Hi,", "--focus-edit"});
  if (!s.target) return state.SkipWithError("needs the test display and AT-SPI bus");
  double stall = 0;
  for (auto _ : state) {
    StallGauge gauge;
    const auto outcome = insertOffMain(*s.inserter, *s.target, longReply());
    state.SetIterationTime(gauge.heldMs() / 1000.0);
    stall = std::max(stall, gauge.longestMs());
    if (!outcome.as<InsertOutcome::Inserted>()) return state.SkipWithError("the write failed");
    state.PauseTiming();
    const auto back = s.inserter->restoreField("Hi,", "Hi," + longReply(), *s.target);
    state.ResumeTiming();
    if (!std::holds_alternative<AccessibilityInserter::RestoreOutcome::Restored>(back.value))
      return state.SkipWithError("the view did not come back");
  }
  state.counters["stall_ms"] = stall;
}

void BM_RawXTestPaste(benchmark::State& state) {
  auto& s = session();
  if (!s.target) return state.SkipWithError("needs the test display and AT-SPI bus");
  XTestKeys keys;
  const std::string expected = "Hi," + kReply;
  for (auto _ : state) {
    if (!s.reset()) return state.SkipWithError("the probe did not come back");
    const auto start = std::chrono::steady_clock::now();
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(kReply));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    keys.pressPaste(static_cast<std::uint32_t>(s.probe->window()), [] { return true; });
    // The probe answers only once it has the clipboard's text, which its ask serves.
    QElapsedTimer waited;
    waited.start();
    for (auto texts = s.probe->texts(); texts.empty() || texts.back() != expected;
         texts = s.probe->texts()) {
      if (waited.hasExpired(5000)) return state.SkipWithError("the raw paste never showed");
      QEventLoop loop;
      QTimer::singleShot(5, &loop, &QEventLoop::quit);
      loop.exec();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
  }
}

BENCHMARK(BM_PasteHold)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawXTestPaste)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongReplyHold)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("main-thread hold of one paste, Qt field", "BM_PasteHold", "BM_RawXTestPaste");
LUMO_BENCH_PAIR("main-thread hold of a 100 KB reply, Qt text view", "BM_LongReplyHold",
                "BM_RawXTestPaste");

}  // namespace
