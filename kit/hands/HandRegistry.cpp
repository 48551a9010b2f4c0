/*
 * Holds one hand per lane and takes a script from the gate's decision to a recorded outcome.
 * Admission asks the gate and then finds the hand; performing adds the run and the report back to
 * the gate.
 */
#include "kit/hands/HandRegistry.hpp"

namespace lumo {

void HandRegistry::registerHand(std::shared_ptr<Hand> hand) {
  // A null hand is dropped here, so a found entry is never null.
  if (!hand) return;
  const ActionLane lane = hand->lane();
  hands_[lane] = std::move(hand);
}

std::shared_ptr<Hand> HandRegistry::hand(const ActionLane& lane) const {
  const auto it = hands_.find(lane);
  return it == hands_.end() ? nullptr : it->second;
}

std::vector<ActionLane> HandRegistry::lanes() const {
  std::vector<ActionLane> lanes;
  for (const auto& [lane, hand] : hands_) lanes.push_back(lane);
  return lanes;
}

std::variant<HandRegistry::Admission, HandOutcome> HandRegistry::admit(
    const ActionScript& script, const ActionGate& gate, bool userConfirmed,
    const std::optional<std::string>& confirmToken) const {
  const GateDecision decision = gate.authorize(script, userConfirmed, confirmToken);
  const auto approval = decision.approval();
  // The gate is asked before the lookup, so an unapproved script gets the gate's reason, or its
  // label, even on a lane without a hand.
  if (!approval) return HandOutcome::blocked(decision.reason().value_or(decision.label()));
  auto target = hand(script.lane);
  if (!target) return HandOutcome::blocked("no hand registered for lane " + script.lane.id);
  return Admission{std::move(target), *approval};
}

HandOutcome HandRegistry::perform(const ActionScript& script, ActionGate& gate, bool userConfirmed,
                                  const std::optional<std::string>& confirmToken) {
  auto admitted = admit(script, gate, userConfirmed, confirmToken);
  if (auto* refused = std::get_if<HandOutcome>(&admitted)) return std::move(*refused);
  const auto& admission = std::get<Admission>(admitted);
  HandOutcome outcome = admission.hand->run(script, admission.approval);
  // Refusals returned earlier, so only a script that was admitted reaches the gate's record.
  gate.record(outcome, script.tier, script.lane);
  return outcome;
}

}  // namespace lumo
