/*
 * Wraps a recap in an action script. describe renders the artifact once and stores both the text
 * and its character count, preview reuses the summary, tier and reversible flag already in the
 * script, and verify looks only at the count in the first step.
 */
#include "kit/briefs/WeeklyStatusHand.hpp"

#include "kit/base/Text.hpp"
#include "kit/briefs/WeeklyStatusRecap.hpp"

namespace lumo {

ActionScript WeeklyStatusHand::describe(const RecapArtifact& artifact) const {
  std::string body = WeeklyStatusRecap::render(artifact);
  std::string summary = "Overnight " + label(artifact.segment) + " for \u201C" + artifact.display +
                        "\u201D (" + artifact.period.start + " \u2192 " + artifact.period.end + ")";
  if (artifact.isEmpty()) summary += " \u2014 nothing to report";
  ActionScript script;
  script.lane = lane_;
  script.tier = ActionTier::t0;
  script.summary = std::move(summary);
  script.target.space = artifact.spaceID;
  // The count has to be taken before the body is moved into the payload below, since the move
  // leaves the string's content unspecified.
  script.steps = {ActionStep::ProduceDraft{static_cast<std::int64_t>(text::characterCount(body))}};
  script.reversible = true;
  script.payload = std::move(body);
  return script;
}

HandPreview WeeklyStatusHand::preview(const ActionScript& script) const {
  return {"Recap ready \u2014 review and share", script.summary, script.tier, script.reversible};
}

bool WeeklyStatusHand::verify(const ActionScript& script, const WorldSnapshot&) {
  if (script.steps.empty()) return false;
  // A step of another kind gives null here, so a script that begins with an insert is refused.
  const auto* produce = script.steps.front().as<ActionStep::ProduceDraft>();
  return produce && produce->chars > 0;
}

}  // namespace lumo
