/*
 * Turns a finished draft proposal into a one-step action script, builds the preview from that
 * script alone, and verifies it by the character count stored in the step.
 */
#include "kit/drafting/DrafterHand.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

ActionScript DrafterHand::describe(const DraftProposal& proposal,
                                   const std::string& appName) const {
  ActionScript script;
  script.lane = lane_;
  script.tier = ActionTier::t0;
  script.summary = "Draft a follow-up on \u201C" + proposal.commitment.description + "\u201D";
  if (proposal.degraded) script.summary += " (written locally)";
  script.target.appName = appName;
  script.target.space = proposal.spaceID;
  script.steps = {
      ActionStep::ProduceDraft{static_cast<std::int64_t>(text::characterCount(proposal.body))}};
  script.reversible = true;
  return script;
}

HandPreview DrafterHand::preview(const ActionScript& script) const {
  return HandPreview{"Draft ready \u2014 review and send", script.summary, script.tier,
                     script.reversible};
}

// Fails for a script without steps, for a first step of another kind and for a draft of zero
// characters; the world snapshot plays no part.
bool DrafterHand::verify(const ActionScript& script, const WorldSnapshot&) {
  if (script.steps.empty()) return false;
  const auto* draft = script.steps.front().as<ActionStep::ProduceDraft>();
  return draft && draft->chars > 0;
}

}  // namespace lumo
