// Before any Qt header: kit headers name parameters "signals".
#include "kit/ui-models/NudgeDigest.hpp"

#include "app/cards/OpenNudges.hpp"

#include <QFutureWatcher>
#include <QtConcurrent>
#include <utility>

#include "kit/base/Heap.hpp"

namespace lumo {

namespace {

// Longer than the brief's turn (every other minute at rest), so the turn finds the worker
// waiting; after a burst of reads it ends within minutes.
constexpr int kWorkerKeptMs = 150'000;

}  // namespace

OpenNudges::OpenNudges(Workspace workspace, Defaults& defaults, const Clock& clock, QObject* parent)
    : QObject(parent), workspace_(std::move(workspace)), defaults_(defaults), clock_(clock) {
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(kWorkerKeptMs);
}

BriefNudges OpenNudges::nudgesNow() {
  if (read_ && !running_ && NudgeDigest::ledgerStamp(workspace_) != ledgerStamp_) refresh();
  return nudges_;
}

void OpenNudges::whenSettled(std::function<void(const NudgeDigest::SettledKeys&)> use) {
  // Asked while a read is handed out: that read is the latest.
  if (landing_ && settled_) {
    use(*settled_);
    return;
  }
  if (read_ && !running_ && settled_ && NudgeDigest::ledgerStamp(workspace_) == ledgerStamp_) {
    use(*settled_);
    return;
  }
  waitingForSettled_.push_back(std::move(use));
  refresh();
}

void OpenNudges::releaseHeap() {
  worker_.start([] { Heap::release(); });
}

void OpenNudges::refresh() {
  if (landing_) return;
  if (running_) {
    again_ = true;
    return;
  }
  start();
}

void OpenNudges::start() {
  running_ = true;
  again_ = false;
  auto* watcher = new QFutureWatcher<Counted>(this);
  connect(watcher, &QFutureWatcher<Counted>::finished, this, [this, watcher] {
    watcher->deleteLater();
    Counted counted = watcher->result();
    lastPass_ = counted.pass;
    if (!counted.pass.unchanged()) ++reads_;
    // A removed space decodes nothing, yet its rows go.
    const bool changed = !read_ || counted.pushWorthy != pushWorthy_ || counted.nudges != nudges_;
    nudges_ = std::move(counted.nudges);
    pushWorthy_ = counted.pushWorthy;
    read_ = true;
    ledgerStamp_ = std::move(counted.ledgerStamp);
    settled_ = std::move(counted.settled);
    running_ = false;
    // The ledgers as this read decoded them: what waited for them is told now, even when
    // they changed again meanwhile (the next read tells the next asker).
    for (auto& use : std::exchange(waitingForSettled_, {})) use(*settled_);
    // Files changed while it read: the next read sees them.
    if (again_) start();
    landing_ = true;
    emit landed(changed);
    landing_ = false;
  });
  watcher->setFuture(QtConcurrent::run(
      &worker_,
      [workspace = workspace_, waiting = WaitingOnConfig::fromDefaults(defaults_),
       aging = AgingConfig::fromDefaults(defaults_), now = clock_.now(), digest = digest_] {
        Counted out;
        out.pass = digest->update(workspace, waiting, aging, now);
        out.ledgerStamp = digest->ledgerStampRead();
        out.nudges = digest->nudges();
        out.pushWorthy = digest->pushWorthy();
        out.settled = digest->settledKeys();
        return out;
      }));
}

}  // namespace lumo
