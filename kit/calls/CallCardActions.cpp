#include "kit/calls/CallCardActions.hpp"

#include "kit/base/Uuid.hpp"
#include "kit/calls/CallCardModel.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {

bool CallCardActions::isCommitmentChecked(const StoredCommitment& commitment) const {
  if (!routed()) return false;
  std::vector<CommitmentResolution> entries;
  try {
    entries = ResolutionLedger(workspace_).all();
  } catch (const std::exception&) {
  }
  return CallCardModel::isCommitmentHandled(entries, *artifact_.spaceID, commitment.description);
}

void CallCardActions::toggleCommitment(const StoredCommitment& commitment, bool ticked,
                                       TimePoint now) const {
  if (!routed()) return;
  try {
    const ResolutionLedger ledger(workspace_);
    if (ticked)
      ledger.resolve(*artifact_.spaceID, commitment.description, CommitmentResolution::Status::done,
                     std::nullopt, formatIso(now));
    else
      ledger.undoLast(Resolutions::key(*artifact_.spaceID, commitment.description));
  } catch (const std::exception&) {
  }
}

bool CallCardActions::triage(const StoredCommitment& commitment, CallTriage::Choice choice,
                             const std::string& today) const {
  if (!routed()) return false;
  return CallTriage::apply(choice, *artifact_.spaceID, commitment, today, workspace_);
}

bool CallCardActions::draftEdited(const std::string& text) const {
  if (!startedAt_) return false;
  return CallHistoryStore(workspace_).updateDraft(*startedAt_, text);
}

std::string CallCardActions::sendActivityId(const CallArtifact& artifact) {
  return sendActivityId(artifact.spaceID.value_or(""));
}

std::string CallCardActions::sendActivityId(const std::string& space) {
  return "call-send-" + (space.empty() ? std::string("unresolved") : space) + "-" +
         newUuid().substr(0, 6);
}

HandActivityTarget CallCardActions::sendTarget(const std::string& space,
                                               const std::string& company) {
  return {HandActivityTarget::Kind::call, space, company};
}

void CallCardActions::announceCopy(HandActivityCenter& feed, const CallArtifact& artifact,
                                   TimePoint now) {
  const std::string id = sendActivityId(artifact);
  const std::string& company = artifact.spaceDisplay;
  const auto target = sendTarget(artifact.spaceID.value_or(""), company);
  feed.emit({id, "copying the follow-up to " + company + "\u2026", HandActivity::State::began,
             std::nullopt, target, std::nullopt, now});
  feed.emit({id, "follow-up to " + company + " copied \u2014 paste it where it goes",
             HandActivity::State::succeeded, std::nullopt, target, std::nullopt, now});
}

std::string CallCardActions::applicationLabel(const std::string& appName) {
  return appName.empty() ? "your message" : appName;
}

std::string CallCardActions::copiedToast(const std::string& company) {
  return "Copied \u2014 paste it where it goes.\nThe follow-up to " + company +
         " is on your clipboard; drop it into any message field.";
}

std::string CallCardActions::typedUndoMessage(const std::string& company, const std::string& app) {
  return "\u2713 Lumo typed the follow-up to " + company + " into " + applicationLabel(app) +
         "\nReview it and send \u2014 nothing left this computer.";
}

std::string CallCardActions::couldNotTypeToast(const std::string& company, const std::string& app) {
  return "Couldn\u2019t type the follow-up to " + company + " in " + applicationLabel(app) +
         " \u2014 copied instead.\nClick into the right field and paste, or press Send again "
         "once it\u2019s focused.";
}

}  // namespace lumo
