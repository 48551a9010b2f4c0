#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace lumo {

// One-shot work later on the caller's thread. The app runs it on the Qt event loop; tests
// and command-line hosts move time by hand with ManualTimerQueue.
class TimerQueue {
 public:
  using Id = std::uint64_t;
  virtual ~TimerQueue() = default;
  // Runs `work` once after `seconds` (0: the next turn). Returns 0, arming nothing, when
  // `seconds` is not finite or negative.
  virtual Id schedule(double seconds, std::function<void()> work) = 0;
  // Cancelling an id that already ran or was never armed does nothing.
  virtual void cancel(Id id) = 0;
};

// Time moves only when `advance` says so; due work runs in due order (ties in the order
// armed), and work armed while running waits for its own time.
class ManualTimerQueue final : public TimerQueue {
 public:
  Id schedule(double seconds, std::function<void()> work) override;
  void cancel(Id id) override;
  void advance(double seconds);
  double now() const { return now_; }
  std::size_t pending() const { return timers_.size(); }

 private:
  struct Due {
    double at;
    Id id;
    bool operator<(const Due& o) const { return at != o.at ? at < o.at : id < o.id; }
  };
  double now_ = 0;
  Id next_ = 1;
  std::map<Due, std::function<void()>> timers_;
};

}  // namespace lumo
