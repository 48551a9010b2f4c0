#include "kit/hands/GatedHands.hpp"

#include "kit/hands/HandWiring.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {

GatedHands::GatedHands(Workspace workspace, const Defaults& defaults, const Clock& clock)
    : workspace_(std::move(workspace)), defaults_(defaults), clock_(clock), store_(workspace_) {}

ActionGate& GatedHands::gate() {
  if (!gate_) gate_.emplace(store_.load());
  return *gate_;
}

HandOutcome GatedHands::performHand(const ActionScript& script, bool actionClicked,
                                    const std::optional<std::string>& confirmToken) {
  ActionGate& actionGate = gate();
  const bool confirmed = HandWiring::userConfirmed(actionClicked);
  const GateDecision decision = actionGate.authorize(script, confirmed, confirmToken);
  const auto before = actionGate.graduation(script.lane).successes;
  const HandOutcome outcome = registry_.perform(script, actionGate, confirmed, confirmToken);
  const auto after = actionGate.graduation(script.lane).successes;
  const std::string detail = HandWiring::decisionLabel(script.lane, script.tier, decision) +
                             " outcome=" + HandWiring::outcomeName(outcome) +
                             " grad=" + std::to_string(before) + "->" + std::to_string(after);
  UsageLedger(workspace_)
      .recordEvent("gate_decision", script.target.space, detail, std::nullopt, std::nullopt,
                   clock_.now());
  if (after != before) store_.save(actionGate.laneSnapshot());
  return outcome;
}

bool GatedHands::gateWiringEnabled() const { return HandWiring::gateWiringEnabled(defaults_); }

void GatedHands::logGateBypassed(const ActionLane& lane, const std::optional<std::string>& space) {
  UsageLedger(workspace_)
      .recordEvent("gate_bypassed", space,
                   "lane=" + lane.id + " (" + HandWiring::defaultsKey + " off)", std::nullopt,
                   std::nullopt, clock_.now());
}

}  // namespace lumo
