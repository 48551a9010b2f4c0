#pragma once
#include <chrono>
#include <map>
#include <vector>
#include "kit/shell/HealthEngine.hpp"

namespace lumo {

// Decides which verdicts pop a card: only a check that turns broken while the app runs, at
// most once per check per cooldown. Lives in memory only, so every launch starts with a
// silent baseline pass.
class HealthAlertLedger {
 public:
  using Time = std::chrono::system_clock::time_point;

  explicit HealthAlertLedger(int cooldownMinutes);

  // The items of one evaluation that should pop a card now, in input order.
  std::vector<HealthItem> alerts(const std::vector<HealthItem>& items, Time at);

  std::chrono::seconds cooldown() const { return cooldown_; }

 private:
  std::chrono::seconds cooldown_;
  std::map<HealthCheckID, HealthState> lastState_;
  std::map<HealthCheckID, Time> lastAlertAt_;
};

}  // namespace lumo
