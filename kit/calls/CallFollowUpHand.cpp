/*
 * Turns a finished call into a follow-up draft and has the drafter lane produce it. The most
 * pressing of the user's own commitments decides whether there is anything to write; the text is
 * the model's draft or a fixed template. Those become a proposal, the proposal becomes a script,
 * and the registry performs that script through the gate. There is no state between calls, so the
 * selection is repeated at several stages and agrees as long as the artifact and today are the
 * same.
 */
#include "kit/calls/CallFollowUpHand.hpp"

#include "kit/base/Text.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/drafting/DraftSelection.hpp"
#include "kit/drafting/DrafterHand.hpp"

namespace lumo {

std::optional<StoredCommitment> CallFollowUpHand::mostPressing(const CallArtifact& artifact,
                                                               const std::string& today) {
  return DraftSelection::mostPressing(artifact.commitmentsMine, today);
}

std::optional<std::string> CallFollowUpHand::renderPlain(const CallArtifact& artifact,
                                                         const std::string& today) {
  const auto c = mostPressing(artifact, today);
  if (!c) return std::nullopt;
  // Any language other than es, mixed included, takes the English text.
  const bool spanish = artifact.language == CallLanguage::es;
  std::string due;
  if (c->dueDate) {
    // Text comparison orders dates correctly as long as both are written year-month-day with
    // leading zeros. It is strict: with today 2026-07-07, a due date of 2026-07-01 is overdue,
    // while 2026-07-07 is still just due.
    const bool overdue = *c->dueDate < today;
    if (spanish)
      due = overdue ? " (venci\u00f3 el " + *c->dueDate + " \u2014 atrasado)"
                    : " (para el " + *c->dueDate + ")";
    else
      due =
          overdue ? " (was due " + *c->dueDate + " \u2014 overdue)" : " (due " + *c->dueDate + ")";
  }
  if (spanish)
    return "Hola \u2014 solo dando seguimiento a " + c->description + due +
           ". Quer\u00eda asegurarme de que est\u00e9 en tu radar; te lo hago llegar en breve. "
           "Av\u00edsame si algo cambi\u00f3 de tu lado.\n\nSaludos,";
  return "Hi \u2014 quick follow-up on " + c->description + due +
         ". Wanted to make sure it's on your radar; I'll get it to you shortly. Let me know if "
         "anything's changed on your end.\n\nBest,";
}

std::optional<std::string> CallFollowUpHand::body(const CallArtifact& artifact,
                                                  const std::string& today) {
  // An empty model draft counts as none. A non-empty one is returned even if the call has no
  // commitment, which is why proposalFor checks for a commitment itself.
  if (artifact.draftFollowUp && !artifact.draftFollowUp->empty()) return artifact.draftFollowUp;
  return renderPlain(artifact, today);
}

namespace {

std::optional<DraftProposal> proposalFor(const CallArtifact& artifact, const std::string& today) {
  if (!artifact.spaceID) return std::nullopt;
  const auto c = CallFollowUpHand::mostPressing(artifact, today);
  if (!c) return std::nullopt;
  const bool modelDraft = artifact.draftFollowUp && !artifact.draftFollowUp->empty();
  const auto body = CallFollowUpHand::body(artifact, today);
  if (!body || body->empty()) return std::nullopt;
  // The last value is true when the text came from the template instead of the model; it must use
  // the same test for an empty draft as body(). A commitment without a source is attributed to the
  // call.
  return DraftProposal{*artifact.spaceID, *c,         *body, c->source.value_or(FactSource::call),
                       c->observedAt,     !modelDraft};
}

}  // namespace

std::optional<ActionScript> CallFollowUpHand::describe(const CallArtifact& artifact,
                                                       const std::string& appName,
                                                       const std::string& today) {
  const auto proposal = proposalFor(artifact, today);
  if (!proposal) return std::nullopt;
  return DrafterHand().describe(*proposal, appName);
}

std::optional<HandOutcome> CallFollowUpHand::perform(
    const CallArtifact& artifact, const std::string& appName, const std::string& today,
    HandRegistry& registry, ActionGate& gate, bool userConfirmed,
    const std::optional<std::string>& confirmToken, HandActivityCenter* activity) {
  const auto script = describe(artifact, appName, today);
  if (!script) return std::nullopt;
  // Dereferencing spaceID relies on describe() having returned a script, which it doesn't do
  // without a space. The id is made once so that both events carry it, and its six random
  // characters keep repeated runs for one space apart.
  const std::string id = "call-followup-" + *artifact.spaceID + "-" + newUuid().substr(0, 6);
  const HandActivityTarget target{HandActivityTarget::Kind::call, *artifact.spaceID,
                                  artifact.spaceDisplay};
  const auto emit = [&](HandActivity::State state, std::string phrase,
                        std::optional<std::string> reason) {
    if (!activity) return;
    activity->emit(HandActivity{id, std::move(phrase), state, std::move(reason), target,
                                std::nullopt, std::chrono::system_clock::now()});
  };
  // Announced after the check for a script, so a call with nothing to draft leaves no activity
  // hanging.
  emit(HandActivity::State::began,
       "drafting the follow-up for " + artifact.spaceDisplay + " in the background\u2026",
       std::nullopt);
  const auto outcome = registry.perform(*script, gate, userConfirmed, confirmToken);
  // Every outcome but Produced, a blocked one included, is announced as failed with a general
  // reason. The precise reason is in the returned outcome.
  if (outcome.is<HandOutcome::Produced>())
    emit(HandActivity::State::succeeded,
         "follow-up for " + artifact.spaceDisplay + " ready \u2014 sent to your shoulder",
         std::nullopt);
  else
    emit(HandActivity::State::failed, "couldn't draft the follow-up for " + artifact.spaceDisplay,
         "the draft for " + artifact.spaceDisplay + " didn't produce cleanly");
  return outcome;
}

}  // namespace lumo
