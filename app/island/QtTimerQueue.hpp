#pragma once
#include <map>

#include <QObject>
#include <QTimer>

#include "kit/ui-models/TimerQueue.hpp"

namespace lumo {

// Kit timers on the Qt event loop: single-shot QTimers owned here, so work never outlives
// the queue.
class QtTimerQueue final : public QObject, public TimerQueue {
  Q_OBJECT
 public:
  explicit QtTimerQueue(QObject* parent = nullptr) : QObject(parent) {}
  Id schedule(double seconds, std::function<void()> work) override;
  void cancel(Id id) override;
  std::size_t pending() const { return timers_.size(); }

 private:
  Id next_ = 1;
  std::map<Id, QTimer*> timers_;
};

}  // namespace lumo
