/*
 * Compares each evaluation with the state remembered from the one before and lets a check through
 * only on a change to broken outside its own cooldown.
 */
#include "kit/shell/HealthAlertLedger.hpp"

namespace lumo {

HealthAlertLedger::HealthAlertLedger(int cooldownMinutes)
    : cooldown_(std::chrono::minutes(cooldownMinutes)) {}

std::vector<HealthItem> HealthAlertLedger::alerts(const std::vector<HealthItem>& items, Time at) {
  std::vector<HealthItem> fired;
  for (const HealthItem& item : items) {
    const auto previous = lastState_.find(item.id);
    const bool hadState = previous != lastState_.end();
    const bool wasBroken = hadState && previous->second == HealthState::broken;
    // Stored before the filters below, so a break held back by the cooldown still counts as seen
    // and stays silent until the check leaves broken.
    lastState_[item.id] = item.state;
    if (item.state != HealthState::broken || !hadState || wasBroken) continue;
    const auto last = lastAlertAt_.find(item.id);
    if (last != lastAlertAt_.end() && at - last->second < cooldown_) continue;
    lastAlertAt_[item.id] = at;
    fired.push_back(item);
  }
  return fired;
}

}  // namespace lumo
