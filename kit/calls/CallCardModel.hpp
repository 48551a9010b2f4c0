#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include "kit/calls/CallArtifact.hpp"
#include "kit/calls/CallTriage.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {

// Every text and small decision of the post-call summary card, shared by its views, the
// reopened card and the card's actions. Pure.
struct CallCardModel {
  struct Routing {
    std::string text;
    bool resolved = false;
    bool operator==(const Routing&) const = default;
  };

  // due(date), noRush or needsTriage.
  struct TriageState {
    enum class Kind { due, noRush, needsTriage };
    Kind kind = Kind::needsTriage;
    std::string due;  // the stored due date, for `due`
    static TriageState dueOn(std::string d) { return {Kind::due, std::move(d)}; }
    static TriageState noRush() { return {Kind::noRush, {}}; }
    static TriageState needsTriage() { return {Kind::needsTriage, {}}; }
    bool operator==(const TriageState&) const = default;
  };

  enum class NoteWeight { spine, fill };
  enum class SendDecision { typeInPlace, copyToClipboard };

  static std::string headline(const CallArtifact& artifact);
  static std::string headerTitle(const CallArtifact& artifact);
  static std::string participantsLine(const CallArtifact& artifact);
  static std::string languageBadge(CallLanguage language);
  static bool showsLanguageBadge(CallLanguage language);
  static Routing routing(const CallArtifact& artifact);
  static std::string routingCTA(const CallArtifact& artifact);
  static std::optional<std::string> routingExplainer(const CallArtifact& artifact);
  static std::string commitmentLine(const StoredCommitment& commitment);
  static TriageState triageState(const StoredCommitment& commitment);
  static std::string commitmentDisplayLine(const StoredCommitment& commitment);
  // "· <decision>", the words isolated so the dot leads the line in any script.
  static std::string decisionLine(const std::string& decision);
  // The row's line once the person picked when it is due: "<words> · due Fri".
  static std::string triagedLine(const StoredCommitment& commitment, CallTriage::Choice choice,
                                 const std::string& today);
  static std::string triageResultSuffix(CallTriage::Choice choice, const std::string& today);
  // The latest ledger verdict of the key decides: only `done` ticks the row.
  static bool isCommitmentHandled(const std::vector<CommitmentResolution>& ledger,
                                  const std::string& space, const std::string& description);
  static NoteWeight weight(FusedLine::Origin origin);
  static bool canSend(const CallArtifact& artifact);
  static SendDecision sendDecision(bool canInsert);
  static std::string label(SendDecision decision);
  static std::string accessibilityLabel(SendDecision decision);
};

}  // namespace lumo
