#include "kit/shell/WakeDetector.hpp"

namespace lumo {

bool WakeDetector::sample(double boottime, double monotonic) {
  const double gap = boottime - monotonic;
  const bool slept = lastGap_ && gap - *lastGap_ > minimumSleep;
  lastGap_ = gap;
  return slept && fold(monotonic);
}

bool WakeDetector::reportWake(double monotonic) { return fold(monotonic); }

bool WakeDetector::fold(double monotonic) {
  // The monotonic clock stood still while asleep, so both reports of one wake land close
  // together on it.
  if (lastWakeAt_ && monotonic - *lastWakeAt_ < foldWindow && monotonic >= *lastWakeAt_) {
    return false;
  }
  lastWakeAt_ = monotonic;
  return true;
}

}  // namespace lumo
