#pragma once
#include <functional>
#include "kit/perception/CaptureEvent.hpp"

namespace lumo {

// A source of capture events that wakes the perception loop (the accessibility
// observer in the app, a scripted replay in checks).
class EventTriggerSource {
 public:
  using Handler = std::function<void(const CaptureEvent&)>;
  virtual ~EventTriggerSource() = default;
  // Installs the handler that receives every event.
  virtual void start(Handler onEvent) = 0;
  // Stops delivery and drops the handler.
  virtual void stop() = 0;
};

}  // namespace lumo
