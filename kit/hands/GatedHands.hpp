#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "kit/base/Defaults.hpp"
#include "kit/base/TaskRunner.hpp"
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
  // performHand with the hand's run on `runner`'s worker, between `before` and `after` (run
  // there too): the gate decides now and records on the main thread afterwards, where
  // `done` gets the outcome. A refusal runs neither hook and reaches `done` from the main
  // thread's queue. `before`, `after` and the hand touch no main-thread state.
  void performHandOn(TaskRunner& runner, const ActionScript& script, bool actionClicked,
                     const std::optional<std::string>& confirmToken, std::function<void()> before,
                     std::function<void()> after, std::function<void(HandOutcome)> done);
  // Read afresh each time: off only when "lumo.hands.gateWiring" holds false.
  bool gateWiringEnabled() const;
  // The "gate_bypassed" line of a feature that acted without the gate.
  void logGateBypassed(const ActionLane& lane, const std::optional<std::string>& space);

 private:
  // One attempt between the gate's decision and its record.
  struct Attempt {
    ActionScript script;
    GateDecision decision;
    std::int64_t successesBefore = 0;
    std::variant<HandRegistry::Admission, HandOutcome> admitted;
  };
  Attempt begin(const ActionScript& script, bool actionClicked,
                const std::optional<std::string>& confirmToken);
  HandOutcome end(const Attempt& attempt, HandOutcome outcome);

  Workspace workspace_;
  const Defaults& defaults_;
  const Clock& clock_;
  GateStateStore store_;
  HandRegistry registry_;
  std::optional<ActionGate> gate_;
};

}  // namespace lumo
