#pragma once
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/calls/CallArtifact.hpp"
#include "kit/calls/CallSession.hpp"
#include "kit/calls/CallTriage.hpp"
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// What the summary card's controls write, for the one call the card shows: ticks in the
// resolution ledger, triage chips on the commitment, draft edits in that call's record.
// Nothing here leaves the machine. Main thread.
class CallCardActions {
 public:
  // `startedAt` names the card's own call in the history (absent: nothing is stored).
  CallCardActions(Workspace workspace, CallArtifact artifact, std::optional<std::string> startedAt)
      : workspace_(std::move(workspace)),
        artifact_(std::move(artifact)),
        startedAt_(std::move(startedAt)) {}

  const CallArtifact& artifact() const { return artifact_; }

  // Unresolved calls: never ticked, and ticks and chips change nothing.
  bool isCommitmentChecked(const StoredCommitment& commitment) const;
  void toggleCommitment(const StoredCommitment& commitment, bool ticked, TimePoint now) const;
  bool triage(const StoredCommitment& commitment, CallTriage::Choice choice,
              const std::string& today) const;
  // The edited draft replaces the stored one of this call; false when nothing was stored.
  bool draftEdited(const std::string& text) const;

  // "call-send-<space or unresolved>-<6 characters>".
  static std::string sendActivityId(const CallArtifact& artifact);
  static std::string sendActivityId(const std::string& space);
  // What a send's activities are about: the call's space.
  static HandActivityTarget sendTarget(const std::string& space, const std::string& company);
  // The typing and copying texts of a send.
  static std::string copiedToast(const std::string& company);
  static std::string typedUndoMessage(const std::string& company, const std::string& app);
  static std::string couldNotTypeToast(const std::string& company, const std::string& app);
  static std::string applicationLabel(const std::string& appName);
  // The copy path's two activities under one send id: began, then succeeded.
  static void announceCopy(HandActivityCenter& feed, const CallArtifact& artifact, TimePoint now);

 private:
  bool routed() const { return artifact_.spaceID && Workspace::isValidSpaceId(*artifact_.spaceID); }
  Workspace workspace_;
  CallArtifact artifact_;
  std::optional<std::string> startedAt_;
};

}  // namespace lumo
