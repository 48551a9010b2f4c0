#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>
#include "kit/calls/FusedLine.hpp"
#include "kit/drafting/CallLanguage.hpp"
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// The post-call note of one call: the space it was filed to, who was on it, its language,
// the commitments it produced split by who owes whom, what was decided, the note lines
// and the follow-up drafted for it.
struct CallArtifact {
  std::optional<std::string> spaceID;  // absent while the call is unresolved
  std::string spaceDisplay;
  std::vector<StoredCommitment> commitmentsMine;    // direction "i_owe"
  std::vector<StoredCommitment> commitmentsTheirs;  // direction "they_owe"
  std::vector<std::string> participants = {};
  CallLanguage language = CallLanguage::unknown;
  std::vector<std::string> decisions = {};
  std::string summary = {};  // empty when no extraction ran
  std::vector<std::string> keyNumbers = {};
  std::optional<std::string> topic = std::nullopt;
  std::vector<FusedLine> fusedNotes = {};  // the operator's lines first
  std::optional<std::string> draftFollowUp = std::nullopt;

  // An artifact straight after extraction: the commitments split by exact direction and
  // marked as coming from a call (any other direction is dropped), the language detected
  // from the transcript, the rest passed through; no note lines, no draft.
  static CallArtifact assemble(std::optional<std::string> spaceID, std::string spaceDisplay,
                               std::vector<std::string> participants, const std::string& transcript,
                               const std::vector<StoredCommitment>& commitments,
                               std::vector<std::string> decisions, std::string summary,
                               std::vector<std::string> keyNumbers,
                               std::optional<std::string> topic);

  // The note as plain text for a command-line host.
  std::string rendered() const;

  bool operator==(const CallArtifact&) const = default;
};

// Absent spaceID, topic and draftFollowUp are left out. Throws lumo::Error when a
// commitment's confidence is not finite.
void to_json(nlohmann::json& j, const CallArtifact& a);
// Lenient: every field but spaceID falls back to its default when missing or unreadable
// (a list as a whole when any element is; commitments read leniently one by one;
// a missing display reads "unresolved"). Throws nlohmann::json::exception only when `j` is
// not an object or spaceID is neither text nor null.
void from_json(const nlohmann::json& j, CallArtifact& a);

}  // namespace lumo
