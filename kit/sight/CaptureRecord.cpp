#include "kit/sight/CaptureRecord.hpp"

namespace lumo {

void CaptureRecord::record(bool gotPixels, Clock::time_point at) {
  std::lock_guard lock(mutex_);
  (gotPixels ? lastGood_ : lastFailed_) = at;
}

CaptureRecord::State CaptureRecord::state(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  // Reads run on workers at once: the later attempt decides, whichever ended first.
  if (lastFailed_ && (!lastGood_ || *lastFailed_ >= *lastGood_)) return State::failing;
  if (lastGood_ && now - *lastGood_ <= kRecent) return State::working;
  return State::notYet;
}

}  // namespace lumo
