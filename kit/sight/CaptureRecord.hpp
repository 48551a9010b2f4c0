#pragma once
#include <chrono>
#include <mutex>
#include <optional>

namespace lumo {

// What the last screen-text captures came to, so health says what the desktop last did
// rather than what it is configured for: working only after a recent capture got a window's
// pixels. Only attempts count: a read with no window to capture says nothing of the source.
// Any thread.
class CaptureRecord {
 public:
  using Clock = std::chrono::steady_clock;
  enum class State {
    notYet,   // no capture yet, or the last good one is too old to vouch for the source now
    working,  // the last capture got the window's pixels, recently
    failing,  // the last capture got none
  };
  // How long a good capture vouches for the source.
  static constexpr auto kRecent = std::chrono::minutes(10);

  void record(bool gotPixels, Clock::time_point at);
  State state(Clock::time_point now) const;

 private:
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> lastGood_;
  std::optional<Clock::time_point> lastFailed_;
};

}  // namespace lumo
