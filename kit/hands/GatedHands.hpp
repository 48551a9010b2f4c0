#pragma once
#include <optional>
#include <string>

#include "kit/base/Defaults.hpp"
#include "kit/base/Time.hpp"
#include "kit/hands/ActionGate.hpp"
#include "kit/hands/GateStateStore.hpp"
#include "kit/hands/HandRegistry.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The one road every hand the app runs takes: the registry, the app's single gate (loaded
// from the trust file on first use), a "gate_decision" usage line per attempt and the
// trust file saved whenever an attempt changed a lane. Main thread only.
class GatedHands {
 public:
  // `defaults` and `clock` outlive this object.
  GatedHands(Workspace workspace, const Defaults& defaults,
             const Clock& clock = SystemClock::shared());

  HandRegistry& registry() { return registry_; }
  // Created on first use from agent/hands-gate-state.json.
  ActionGate& gate();
  const GateStateStore& gateStateStore() const { return store_; }

  // Authorizes, runs and records one script; never throws.
  HandOutcome performHand(const ActionScript& script, bool actionClicked,
                          const std::optional<std::string>& confirmToken = std::nullopt);
  // Read afresh each time: off only when "lumo.hands.gateWiring" holds false.
  bool gateWiringEnabled() const;
  // The "gate_bypassed" line of a feature that acted without the gate.
  void logGateBypassed(const ActionLane& lane, const std::optional<std::string>& space);

 private:
  Workspace workspace_;
  const Defaults& defaults_;
  const Clock& clock_;
  GateStateStore store_;
  HandRegistry registry_;
  std::optional<ActionGate> gate_;
};

}  // namespace lumo
