/*
 * Turns a script and the operator's consent into a verdict, and run outcomes into trust per lane.
 * A script's tier is the stricter of what it declares and what its steps imply, and that tier
 * picks the consent required. authorize only reads the lane counts, while record changes them, so
 * trust moves only when the caller reports an outcome after a run.
 */
#include "kit/hands/ActionGate.hpp"

#include <algorithm>

#include "kit/base/StrictJson.hpp"
#include "kit/hands/RunbookSafety.hpp"

namespace lumo {

void to_json(Json& j, const LaneGraduation& v) { j = Json{{"successes", v.successes}}; }
void from_json(const Json& j, LaneGraduation& v) {
  v.successes = strict::requiredInt(j, "successes");
}

std::optional<GateApproval> GateDecision::approval() const {
  if (auto* a = std::get_if<AutoProceed>(&value)) return a->approval;
  return std::nullopt;
}

std::optional<std::string> GateDecision::reason() const {
  return std::visit(
      [](const auto& c) -> std::optional<std::string> {
        // Picks the branch at compile time for each alternative, so AutoProceed, which has no
        // reason field, yields nullopt.
        if constexpr (requires { c.reason; })
          return c.reason;
        else
          return std::nullopt;
      },
      value);
}

std::string GateDecision::label() const {
  // Indexed by the variant's position, so the order must match the alternatives in
  // GateDecision::Value.
  static const char* const labels[] = {"autoProceed", "needsConfirm", "needsToken", "denied"};
  return labels[value.index()];
}

namespace {

ActionTier shellFloor(const ActionStep::RunShell& s) {
  if (s.dryRun) return ActionTier::t0;
  // Whatever the allowlist does not admit waits for the confirm token.
  return RunbookSafety::isDestructive(s.argv) ? ActionTier::t3 : ActionTier::t2;
}

std::string quoted(const std::string& summary) { return "\u201C" + summary + "\u201D"; }

}  // namespace

ActionTier ActionGate::stepFloor(const ActionStep& step) {
  using S = ActionStep;
  if (step.as<S::ProduceDraft>()) return ActionTier::t0;
  if (step.as<S::InsertText>()) return ActionTier::t1;
  if (step.as<S::SetCell>() || step.as<S::DeleteRow>()) return ActionTier::t2;
  if (step.as<S::Irreversible>()) return ActionTier::t3;
  // The last case dereferences unchecked, so a new step kind needs its own branch above.
  return shellFloor(*step.as<S::RunShell>());
}

ActionTier ActionGate::stepFloor(const std::vector<ActionStep>& steps) {
  // An empty list stays at t0.
  ActionTier floor = ActionTier::t0;
  for (const auto& step : steps) floor = std::max(floor, stepFloor(step));
  return floor;
}

GateDecision ActionGate::authorize(const ActionScript& script, bool userConfirmed,
                                   const std::optional<std::string>& confirmToken) const {
  // The steps can raise the declared tier but never lower it: a script declared t1 with a SetCell
  // step is judged at t2.
  const ActionTier effective = std::max(script.tier, stepFloor(script.steps));
  if (effective == ActionTier::t3) {
    // A click never stands in for the token, and a graduated lane still needs it.
    if (confirmToken && *confirmToken == t3ConfirmToken)
      return {GateDecision::AutoProceed{{script.lane, ActionTier::t3}}};
    return {GateDecision::NeedsToken{"T3 action " + quoted(script.summary) +
                                     " requires the explicit confirm token"}};
  }
  // Runs after the T3 branch and before any consent check, so neither a click nor a graduated lane
  // gets past it.
  if (!script.reversible) return {GateDecision::Denied{"irreversible action must be declared T3"}};
  if (effective == ActionTier::t0) return {GateDecision::AutoProceed{{script.lane, effective}}};
  if (isGraduated(script.lane) || userConfirmed)
    return {GateDecision::AutoProceed{{script.lane, effective}}};
  return {GateDecision::NeedsConfirm{quoted(script.summary) +
                                     " \u2014 confirm once (lane not yet graduated)"}};
}

LaneGraduation ActionGate::record(const HandOutcome& outcome, ActionTier tier,
                                  const ActionLane& lane) {
  const LaneGraduation current = graduation(lane);
  if (tier == ActionTier::t0) return current;
  LaneGraduation next = current;
  // Failure discards the whole streak: 2 successes, then a failure, means three more Done runs to
  // graduate. Other outcomes leave the count alone.
  if (outcome.is<HandOutcome::Failed>()) next.successes = 0;
  if (outcome.is<HandOutcome::Done>()) next.successes = current.successes + 1;
  lanes_[lane] = next;
  return next;
}

LaneGraduation ActionGate::graduation(const ActionLane& lane) const {
  auto it = lanes_.find(lane);
  // An unknown lane reads as zero successes and is not added to the map.
  return it == lanes_.end() ? LaneGraduation{} : it->second;
}

bool ActionGate::isGraduated(const ActionLane& lane) const {
  return graduation(lane).successes >= graduationThreshold;
}

}  // namespace lumo
