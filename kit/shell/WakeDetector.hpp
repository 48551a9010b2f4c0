#pragma once
// Tells a wake from sleep, from two sources: the session's "woke up" signal when there is
// one, and the gap between a clock that counts suspend (CLOCK_BOOTTIME) and one that does
// not (CLOCK_MONOTONIC), which grows by the time slept. One wake reported by both, or by
// several samples, counts once.
#include <optional>

namespace lumo {

class WakeDetector {
 public:
  static constexpr double sampleInterval = 30;  // seconds between clock samples
  static constexpr double minimumSleep = 10;    // a smaller growth is clock noise
  static constexpr double foldWindow = 60;      // wakes closer than this are one

  // One reading of both clocks, in seconds. True when the machine slept since the last
  // reading and no wake was reported within the fold window. The first reading only
  // sets the baseline.
  bool sample(double boottime, double monotonic);
  // The session said the machine woke, at this monotonic time. True unless folded.
  bool reportWake(double monotonic);

 private:
  bool fold(double monotonic);

  std::optional<double> lastGap_;
  std::optional<double> lastWakeAt_;
};

}  // namespace lumo
