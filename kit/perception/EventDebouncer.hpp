#pragma once
#include <vector>
#include "kit/perception/CaptureEvent.hpp"

namespace lumo {

// Collapses bursts of capture events per key. A burst lasts while its events keep
// arriving less than `quietWindow` apart (the window slides with every event, emitted
// or not); its earliest event survives. Keeps no state between calls, so a caller may
// hand over whatever it collected since its last flush.
struct EventDebouncer {
  double quietWindow = 0.3;  // seconds

  // Events in any order in; the survivors in time order out (ties keep input order).
  std::vector<CaptureEvent> coalesce(const std::vector<CaptureEvent>& events) const;
};

}  // namespace lumo
