/*
 * Carries each script through the gate, the registry and the hand, then records what came of it.
 * begin takes the decision and notes the lane's count, the hand runs if it was admitted, and end
 * records the outcome, writes the usage line and saves changed trust. performHand does this in one
 * call; performHandOn moves just the hand's run to a worker and keeps begin and end on the main
 * thread. Both go through the same gate object, so trust earned in one call counts in the next.
 */
#include "kit/hands/GatedHands.hpp"

#include "kit/hands/HandWiring.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {

GatedHands::GatedHands(Workspace workspace, const Defaults& defaults, const Clock& clock)
    : workspace_(std::move(workspace)), defaults_(defaults), clock_(clock), store_(workspace_) {}

// Loads the trust file once; later calls return the gate in memory and don't see changes made to
// the file since.
ActionGate& GatedHands::gate() {
  if (!gate_) gate_.emplace(store_.load());
  return *gate_;
}

GatedHands::Attempt GatedHands::begin(const ActionScript& script, bool actionClicked,
                                      const std::optional<std::string>& confirmToken) {
  ActionGate& actionGate = gate();
  const bool confirmed = HandWiring::userConfirmed(actionClicked);
  // The success count is copied now because end compares it with the count after recording.
  return Attempt{script, actionGate.authorize(script, confirmed, confirmToken),
                 actionGate.graduation(script.lane).successes,
                 registry_.admit(script, actionGate, confirmed, confirmToken)};
}

HandOutcome GatedHands::end(const Attempt& attempt, HandOutcome outcome) {
  ActionGate& actionGate = gate();
  const ActionScript& script = attempt.script;
  // A refused attempt teaches the gate nothing, but it still gets its usage line below.
  if (std::holds_alternative<HandRegistry::Admission>(attempt.admitted))
    actionGate.record(outcome, script.tier, script.lane);
  const auto before = attempt.successesBefore;
  const auto after = actionGate.graduation(script.lane).successes;
  // A success that lifts a lane from 2 to 3 ends the line with "grad=2->3".
  const std::string detail = HandWiring::decisionLabel(script.lane, script.tier, attempt.decision) +
                             " outcome=" + HandWiring::outcomeName(outcome) +
                             " grad=" + std::to_string(before) + "->" + std::to_string(after);
  UsageLedger(workspace_)
      .recordEvent("gate_decision", script.target.space, detail, std::nullopt, std::nullopt,
                   clock_.now());
  // An unchanged count skips the write, so refusals don't touch the file.
  if (after != before) store_.save(actionGate.laneSnapshot());
  return outcome;
}

HandOutcome GatedHands::performHand(const ActionScript& script, bool actionClicked,
                                    const std::optional<std::string>& confirmToken) {
  const Attempt attempt = begin(script, actionClicked, confirmToken);
  if (const auto* refused = std::get_if<HandOutcome>(&attempt.admitted))
    return end(attempt, *refused);
  const auto& admission = std::get<HandRegistry::Admission>(attempt.admitted);
  return end(attempt, admission.hand->run(script, admission.approval));
}

void GatedHands::performHandOn(TaskRunner& runner, const ActionScript& script, bool actionClicked,
                               const std::optional<std::string>& confirmToken,
                               std::function<void()> before, std::function<void()> after,
                               std::function<void(HandOutcome)> done) {
  // Shared because the worker and the callbacks each hold it after this function has returned;
  // const because they read it from different threads.
  auto attempt = std::make_shared<const Attempt>(begin(script, actionClicked, confirmToken));
  if (const auto* refused = std::get_if<HandOutcome>(&attempt->admitted)) {
    // Queued rather than called directly, so `done` arrives as a later callback here too. The
    // callbacks capture this, so the object has to outlive them.
    runner.runOnMain([this, attempt, outcome = *refused, done = std::move(done)] {
      done(end(*attempt, outcome));
    });
    return;
  }
  runner.run(
      [attempt, before = std::move(before), after = std::move(after)] {
        const auto& admission = std::get<HandRegistry::Admission>(attempt->admitted);
        before();
        HandOutcome outcome = admission.hand->run(attempt->script, admission.approval);
        after();
        return outcome;
      },
      [this, attempt, done](HandOutcome outcome) { done(end(*attempt, std::move(outcome))); },
      [this, attempt, done](const std::string& error) {
        // An error from the worker becomes a failed outcome and goes through end like any other,
        // so the gate and the usage log hear of it.
        done(end(*attempt, HandOutcome::failed("run: " + error)));
      });
}

bool GatedHands::gateWiringEnabled() const { return HandWiring::gateWiringEnabled(defaults_); }

// Touches neither the gate nor the trust file: a bypassed action earns its lane nothing.
void GatedHands::logGateBypassed(const ActionLane& lane, const std::optional<std::string>& space) {
  UsageLedger(workspace_)
      .recordEvent("gate_bypassed", space,
                   "lane=" + lane.id + " (" + HandWiring::defaultsKey + " off)", std::nullopt,
                   std::nullopt, clock_.now());
}

}  // namespace lumo
