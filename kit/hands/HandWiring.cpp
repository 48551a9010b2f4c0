/*
 * Turns gate decisions and hand outcomes into short fixed texts, and reads the wiring switch from
 * the settings.
 */
#include "kit/hands/HandWiring.hpp"

#include <variant>

namespace lumo {

std::string HandWiring::decisionLabel(const ActionLane& lane, ActionTier tier,
                                      const GateDecision& decision) {
  return "lane=" + lane.id + " tier=t" + std::to_string(toNumber(tier)) +
         " decision=" + decision.label();
}

bool HandWiring::gateWiringEnabled(const Defaults& defaults) {
  const auto stored = defaults.value(defaultsKey);
  // A stored value of another type, such as the string "false", counts as absent and leaves the
  // wiring on.
  return gateWiringEnabled(stored && stored->is_boolean() ? std::optional(stored->get<bool>())
                                                          : std::nullopt);
}

std::string HandWiring::outcomeName(const HandOutcome& outcome) {
  // There is no catch-all overload, so a new kind of outcome stops the build here until it is
  // named.
  struct Name {
    std::string operator()(const HandOutcome::Produced&) const { return "produced"; }
    std::string operator()(const HandOutcome::Blocked&) const { return "blocked"; }
    std::string operator()(const HandOutcome::Failed&) const { return "failed"; }
    std::string operator()(const HandOutcome::Done&) const { return "done"; }
    std::string operator()(const HandOutcome::Deferred&) const { return "deferred"; }
  };
  return std::visit(Name{}, outcome.value);
}

}  // namespace lumo
