#include "app/island/QtTimerQueue.hpp"

#include <cmath>
#include <limits>

namespace lumo {

TimerQueue::Id QtTimerQueue::schedule(double seconds, std::function<void()> work) {
  if (!std::isfinite(seconds) || seconds < 0 || !work) return 0;
  // QTimer counts whole milliseconds in an int; longer waits are clamped to ~24 days.
  const double ms = std::min(seconds * 1000, double(std::numeric_limits<int>::max()));
  const Id id = next_++;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [this, id, work = std::move(work)] {
    cancel(id);  // forget it first: the work may arm or cancel others
    work();
  });
  timers_[id] = timer;
  timer->start(static_cast<int>(std::lround(ms)));
  return id;
}

void QtTimerQueue::cancel(Id id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

}  // namespace lumo
