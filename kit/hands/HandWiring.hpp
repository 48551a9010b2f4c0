#pragma once
#include <optional>
#include <string>

#include "kit/base/Defaults.hpp"
#include "kit/hands/ActionGate.hpp"

namespace lumo {

// The rules the app follows when it wires its actions through the gate.
struct HandWiring {
  // The defaults key that can switch the wiring off.
  static constexpr const char* defaultsKey = "lumo.hands.gateWiring";

  // On unless the key holds an explicit false.
  static bool gateWiringEnabled(std::optional<bool> defaultsValue) {
    return defaultsValue.value_or(true);
  }
  // The same, read from the settings: only a Boolean false under defaultsKey turns it off.
  static bool gateWiringEnabled(const Defaults& defaults);
  // A click on the action is that action's confirmation; nothing else is.
  static bool userConfirmed(bool actionClicked) { return actionClicked; }
  // Only a verified write landed.
  static bool landed(const HandOutcome& outcome) { return outcome.is<HandOutcome::Done>(); }
  // "lane=insert tier=t1 decision=needsConfirm": the start of a "gate_decision" detail.
  static std::string decisionLabel(const ActionLane& lane, ActionTier tier,
                                   const GateDecision& decision);
  // "produced", "blocked", "failed", "done" or "deferred".
  static std::string outcomeName(const HandOutcome& outcome);
};

}  // namespace lumo
