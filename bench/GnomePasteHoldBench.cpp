// How long one paste holds Lumo's main thread on GNOME (Wayland), as bench_PasteHold measures
// it on X11: the typist's insert into a native Wayland Qt line edit that takes no accessible
// write, so the reply goes by Control+V through the RemoteDesktop portal and Lumo's clipboard
// (XWayland's, which the desktop bridges to its native windows). The keys prompt is allowed
// once, before any timing. As in the app, the insert runs on the typist's worker while the
// main thread runs its event loop and takes the short steps the worker hands it; the hold is
// what the main thread's 1 ms timer lost meanwhile, summed ("stall_ms": the longest gap,
// "paste_ms": the whole paste as the field sees it). Beside it the raw path: the clipboard
// set, a tenth of a second for the bridge, Control+V through the shell's own remote-desktop
// keyboard (the desktop lets one portal session type at a time), and the field polled until
// it shows the text. Needs the suite's GNOME test desktop (scripts/run-tests --exec starts
// it).
#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/platform/desktop/OpenDesktop.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/platform/portal/test/GnomePrompt.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/Probe.hpp"
#include "bench/BenchPairs.hpp"
#include "bench/ProbeSession.hpp"
#include "bench/StallGauge.hpp"
#include "kit/hands/AccessibilityInserter.hpp"

namespace {

using namespace lumo;
using bench::StallGauge;
using test::GnomeDesktop;

const std::string kReply = " thanks, Friday works for the review.";

// The insert on a worker of its own while the main thread runs its loop, as the app's
// typist does.
InsertOutcome insertOffMain(AccessibilityInserter& inserter, const InsertTarget& target) {
  std::optional<InsertOutcome> outcome;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      outcome = inserter.insert(kReply, target);
    } catch (const std::exception& e) {
      outcome = InsertOutcome::noField(std::string("threw: ") + e.what());
    }
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  return *outcome;
}

// The GNOME desktop joined as Lumo joins it, a native probe window, and the typist with its
// keys allowed. `error` says why not.
struct GnomeSession {
  std::unique_ptr<test::A11yEnabled> a11y;
  std::unique_ptr<test::ShellKeys> keys;
  std::unique_ptr<test::Probe> probe;
  std::shared_ptr<LinuxDesktopAccess> access;
  std::shared_ptr<AccessibilityInserter> inserter;
  std::optional<InsertTarget> target;
  std::string error;

  GnomeSession() {
    if (GnomeDesktop::socket().empty() || GnomeDesktop::bus().empty()) {
      error = "needs the test GNOME desktop (scripts/run-tests --exec)";
      return;
    }
    if (!GnomeDesktop::awaitReady()) {
      error = "the test GNOME desktop never became ready";
      return;
    }
    GnomeDesktop::enter();
    if (!bench::benchApplication()) {
      error = "GNOME named no XWayland display";
      return;
    }
    GnomeDesktop::enterForChildren();
    a11y = std::make_unique<test::A11yEnabled>();
    keys = std::make_unique<test::ShellKeys>();
    if (!a11y->ok() || !keys->ok() || !keys->leaveOverview()) {
      error = "the desktop's accessibility bus or keyboard does not answer";
      return;
    }
    probe = std::make_unique<test::Probe>(
        QStringList{"--title", "Gnome paste hold bench", "--paste-only", "Hi,", "--focus-edit"});
    if (!probe->ok()) {
      error = "the probe window did not start";
      return;
    }
    const auto session = DesktopSession::fromValues("wayland", GnomeDesktop::socket(), "GNOME", "");
    access = std::make_shared<LinuxDesktopAccess>(openDesktopWindows(session), DesktopEntryIndex{},
                                                  session);
    inserter = std::make_shared<AccessibilityInserter>(access);
    if (!allowKeys()) return;
    if (!reset()) error = "the probe's field did not come back";
  }

  // The first paste brings the desktop's keys prompt: allowed as the operator does.
  bool allowKeys() {
    if (!(target = focused())) {
      error = "the probe's field never held the keyboard";
      return false;
    }
    test::PromptAnswer answer("Remote desktop", {"Allow remote interaction"}, "Share");
    const auto first = insertOffMain(*inserter, *target);
    if (!AccessibilityInserter::waitingForKeys(first)) return true;  // allowed before
    bool heard = false;
    inserter->whenKeysAnswered([&] { heard = true; });
    if (!QTest::qWaitFor([&] { return heard; }, 200000) || !answer.answered()) {
      error = "the keys prompt was not answered";
      return false;
    }
    return true;
  }

  // Brings the probe forward as a person does (Alt+Tab) until its field has the keyboard.
  std::optional<InsertTarget> focused() {
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
      std::optional<InsertTarget> found;
      if (QTest::qWaitFor(
              [&] {
                const auto front = inserter->currentTarget();
                if (front && front->pid == probe->pid() && inserter->focusedFieldText())
                  found = front;
                return found.has_value();
              },
              1000))
        return found;
      keys->switchWindow();
    }
    return std::nullopt;
  }

  bool reset() { return probe->reset() && (target = focused()).has_value(); }
};

GnomeSession& session() {
  static GnomeSession s;
  return s;
}

void BM_GnomePasteHold(benchmark::State& state) {
  auto& s = session();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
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
    if (!outcome.as<InsertOutcome::Inserted>()) {
      const auto* blocked = outcome.as<InsertOutcome::Blocked>();
      const auto* noField = outcome.as<InsertOutcome::NoField>();
      const std::string why = "the paste failed: " + (blocked   ? blocked->reason
                                                      : noField ? noField->reason
                                                                : "");
      return state.SkipWithError(why.c_str());
    }
  }
  state.counters["stall_ms"] = stall;
  state.counters["paste_ms"] =
      wall / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_RawShellPaste(benchmark::State& state) {
  auto& s = session();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  constexpr uint controlL = 0xffe3, v = 0x76;
  const std::string expected = "Hi," + kReply;
  for (auto _ : state) {
    if (!s.reset()) return state.SkipWithError("the probe did not come back");
    const auto start = std::chrono::steady_clock::now();
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(kReply));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    // The bridge takes the clipboard up a moment after it changes.
    QTest::qWait(100);
    const bool sent = s.keys->key(controlL, true) && s.keys->tap(v);
    s.keys->key(controlL, false);
    if (!sent) return state.SkipWithError("the shell took no key");
    QElapsedTimer waited;
    waited.start();
    while (s.probe->fieldText() != expected) {
      if (waited.hasExpired(5000)) return state.SkipWithError("the raw paste never showed");
      QTest::qWait(5);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
  }
}

BENCHMARK(BM_GnomePasteHold)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawShellPaste)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
LUMO_BENCH_PAIR("main-thread hold of one paste, GNOME Wayland", "BM_GnomePasteHold",
                "BM_RawShellPaste");

}  // namespace
