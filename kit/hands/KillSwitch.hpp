#pragma once
#include <functional>
#include <optional>
#include <string>

namespace lumo {

// Asked before every executor step whether hands are paused. Holds no flag of its own:
// every question calls the predicates at that moment (they may be called from any
// thread), so `isPaused` and a following `pauseReason` may disagree.
struct KillSwitch {
  using Predicate = std::function<bool()>;

  Predicate globalHandsPaused = [] { return false; };
  Predicate sessionPaused = [] { return false; };

  bool isPaused() const { return globalHandsPaused() || sessionPaused(); }
  // "hands paused", else "session paused", else none.
  std::optional<std::string> pauseReason() const {
    if (globalHandsPaused()) return "hands paused";
    if (sessionPaused()) return "session paused";
    return std::nullopt;
  }
};

}  // namespace lumo
