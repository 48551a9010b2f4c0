#pragma once

namespace lumo {

// The time step a spring takes per displayed frame: 1/120 s on the first frame after a
// start, then the time since the last frame, at most 1/30 s so a stalled main thread never
// makes a surface jump. Times are seconds on a monotonic clock.
class FrameStep {
 public:
  static constexpr double firstStep = 1.0 / 120;
  static constexpr double maxStep = 1.0 / 30;

  void restart() { last_ = -1; }
  // A clock that goes backwards or is not finite gives no step.
  double next(double now);

 private:
  double last_ = -1;
};

}  // namespace lumo
