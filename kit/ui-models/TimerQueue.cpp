/*
 * Keeps armed work in a map sorted by due time, then id, and runs it only inside advance.
 */
#include "kit/ui-models/TimerQueue.hpp"

#include <cmath>

namespace lumo {

TimerQueue::Id ManualTimerQueue::schedule(double seconds, std::function<void()> work) {
  if (!std::isfinite(seconds) || seconds < 0 || !work) return 0;
  const Id id = next_++;
  timers_.emplace(Due{now_ + seconds, id}, std::move(work));
  return id;
}

void ManualTimerQueue::cancel(Id id) {
  std::erase_if(timers_, [id](const auto& entry) { return entry.first.id == id; });
}

void ManualTimerQueue::advance(double seconds) {
  const double until = now_ + (std::isfinite(seconds) && seconds > 0 ? seconds : 0);
  while (!timers_.empty() && timers_.begin()->first.at <= until) {
    // Taken out before it runs, so the work can arm or cancel timers without disturbing the entry
    // being run.
    auto node = timers_.extract(timers_.begin());
    now_ = std::max(now_, node.key().at);
    node.mapped()();
  }
  now_ = until;
}

}  // namespace lumo
