/*
 * Turns preview steps into conditions polled on the event loop. A step enters an ordered map under
 * a rising id, a repeating timer tests its condition, and the id leaves the map before the
 * continuation runs, so the continuation no longer finds itself pending. Steps that run out of
 * time leave a line in a list kept for the life of the process. The final wait watches the same
 * map, so steps must be registered before it ends or it finishes without them. All of this state
 * is unlocked, so calls belong on the GUI thread.
 */
#include "app/preview/PreviewWaits.hpp"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <map>
#include <memory>

#include "app/island/FrameTicker.hpp"

namespace lumo {

namespace {

// With two polls needed, even a condition that is true at once takes about 100 ms.
constexpr int kPollMs = 50;
// Read at every poll rather than captured, so a new bound also applies to waits already running.
std::chrono::milliseconds boundMs(30000);
// Polls in a row a condition must hold.
constexpr int kSteadyPolls = 2;

std::map<int, std::string>& steps() {
  static std::map<int, std::string> pending;
  return pending;
}
std::vector<std::string>& kept() {
  static std::vector<std::string> faults;
  return faults;
}
int nextId = 1;

std::string neverPresented(const std::string& what) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(boundMs.count()) / 1000);
  return what + " never presented within " + seconds + " s";
}

// The map is sorted by id, so its first entry decides: with 3 and 5 pending, step 5 must wait and
// step 3 need not.
bool earlierPending(int id) { return !steps().empty() && steps().begin()->first < id; }

// Polls `ready` every few frames; `then` once it held at kSteadyPolls polls in a row,
// `expired` at the bound. The timer dies with `context`.
void poll(QObject* context, std::function<bool()> ready, std::function<void()> then,
          std::function<void()> expired, std::function<void()> dropped) {
  auto* timer = new QTimer(context);
  timer->setInterval(kPollMs);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto steady = std::make_shared<int>(0);
  // Tells a finished wait from one whose context died; without it `dropped` would also run after a
  // normal end.
  auto ended = std::make_shared<bool>(false);
  QObject::connect(timer, &QObject::destroyed, [ended, dropped] {
    if (!*ended && dropped) dropped();
  });
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, clock, steady, ended, ready, then, expired] {
                     *steady = ready() ? *steady + 1 : 0;
                     const bool done = *steady >= kSteadyPolls;
                     if (!done && clock->elapsed() < boundMs.count()) return;
                     *ended = true;
                     // Stopped first so that a callback running a nested event loop cannot fire it
                     // again; deleted later because this code runs inside the timer's own signal.
                     timer->stop();
                     timer->deleteLater();
                     if (done) {
                       then();
                     } else {
                       expired();
                     }
                   });
  timer->start();
}

struct Frame {
  const QWidget* widget;
  QRect geometry;
  bool operator==(const Frame&) const = default;
};

// Shared by all callers of screenSettled(), each call replacing the last snapshot. The widget
// pointers in it are only compared, not followed.
std::vector<Frame> lastFrames;

bool takesPart(const QWidget& w) { return w.isVisible() || w.property("previewSurface").toBool(); }

// A motion under way. One that loops for ever (a spinner) is the surface's resting state:
// it never ends, and nothing moves into place.
bool moving(const QWidget& window) {
  for (const auto* a : window.findChildren<QAbstractAnimation*>()) {
    if (a->state() == QAbstractAnimation::Running && a->loopCount() >= 0) return true;
  }
  return false;
}

}  // namespace

void PreviewWaits::when(QObject* context, std::string what, std::function<bool()> presented,
                        std::function<void()> then, bool afterEarlier) {
  const int id = hold(what);
  poll(
      context,
      [id, presented, afterEarlier] {
        // `presented` is not called while an earlier step still blocks this one.
        return !(afterEarlier && earlierPending(id)) && presented();
      },
      [id, then] {
        release(id);
        then();
      },
      [id, what] {
        release(id);
        kept().push_back(neverPresented(what));
      },
      [id] { release(id); });
}

std::chrono::milliseconds PreviewWaits::bound() { return boundMs; }

void PreviewWaits::setBound(std::chrono::milliseconds bound) { boundMs = bound; }

int PreviewWaits::hold(std::string what) {
  const int id = nextId++;
  steps().emplace(id, std::move(what));
  return id;
}

// Erasing an id that is already gone changes nothing.
void PreviewWaits::release(int id) { steps().erase(id); }

void PreviewWaits::whenAllPresented(QObject* context, std::function<void()> then) {
  poll(
      context, [] { return steps().empty() && screenSettled(); }, then,
      [then] {
        for (const auto& what : pending()) kept().push_back(neverPresented(what));
        if (!screenSettled()) kept().push_back("the screen never came to rest");
        then();
      },
      {});
}

bool PreviewWaits::screenSettled() {
  // Layouts asked for are done before anything is measured.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  bool still = FrameTicker::running() == 0;
  std::vector<Frame> frames;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!takesPart(*window)) continue;
    frames.push_back({window, window->geometry()});
    if (moving(*window)) still = false;
  }
  // A window at x 100 and then at 120 gives false; the next call, still at 120, can give true. The
  // snapshot is saved even when something moves, so that next call has a fresh one to compare
  // with.
  still = still && frames == lastFrames;
  lastFrames = std::move(frames);
  return still;
}

std::vector<std::string> PreviewWaits::pending() {
  std::vector<std::string> out;
  for (const auto& [id, what] : steps()) out.push_back(what);
  return out;
}

std::vector<std::string> PreviewWaits::faults() { return kept(); }

}  // namespace lumo
