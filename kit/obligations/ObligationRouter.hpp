#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/memory/StoredCommitment.hpp"
#include "kit/perception/JournalCitation.hpp"

namespace lumo {

// The routing class of an obligation.
enum class ObligationKind {
  replyToPerson,
  produceArtifact,
  doOnComputer,
  selfTask,
  schedule,
  unknown
};

inline constexpr std::array<ObligationKind, 6> kAllObligationKinds = {
    ObligationKind::replyToPerson, ObligationKind::produceArtifact, ObligationKind::doOnComputer,
    ObligationKind::selfTask,      ObligationKind::schedule,        ObligationKind::unknown};

std::string toString(ObligationKind kind);
// The case name exactly; nullopt for any other text.
std::optional<ObligationKind> parseObligationKind(std::string_view text);
void to_json(nlohmann::json& j, ObligationKind kind);
// Throws nlohmann::json::exception for anything but a known case name.
void from_json(const nlohmann::json& j, ObligationKind& kind);

// What the router knows of one obligation.
struct ObligationSignals {
  std::string description;
  std::string direction;  // "i_owe" or "they_owe"; any other text is neither
  std::optional<FactSource> source{};
  std::optional<std::string> sourceFile{};    // carried for other consumers
  std::vector<std::string> people{};          // the people known for the space
  std::optional<std::string> spaceDisplay{};  // carried for other consumers
  std::optional<std::string> citationApp{};
  std::optional<std::string> citationBundleID{};
  std::optional<std::string> citationTitle{};

  // From a stored commitment and, when there is one, the journal quote that evidences it.
  static ObligationSignals from(const StoredCommitment& commitment, std::vector<std::string> people,
                                std::optional<std::string> spaceDisplay,
                                const std::optional<JournalCitation>& citation);

  bool operator==(const ObligationSignals&) const = default;
};

// What acting on an obligation does; every case carries the space id.
struct ObligationAction {
  enum class Case { draftReply, openContext, startWithScaffold, blockTime, showEvidence };
  Case kind = Case::showEvidence;
  std::string space;

  static ObligationAction draftReply(std::string space) { return {Case::draftReply, space}; }
  static ObligationAction openContext(std::string space) { return {Case::openContext, space}; }
  static ObligationAction startWithScaffold(std::string space) {
    return {Case::startWithScaffold, space};
  }
  static ObligationAction blockTime(std::string space) { return {Case::blockTime, space}; }
  static ObligationAction showEvidence(std::string space) { return {Case::showEvidence, space}; }

  bool operator==(const ObligationAction&) const = default;
};

// The routed call to action: the kind, what a click does and the button text.
struct ObligationCTA {
  ObligationKind kind = ObligationKind::unknown;
  ObligationAction action;
  std::string title;

  bool operator==(const ObligationCTA&) const = default;
};

// Decides, from English and Spanish cue phrases and a few weighted signals, what kind
// of obligation a commitment is and the one call to action offered for it. Pure: no
// model, no file, no state. Matching over the description runs under the regex time
// limit; an overrun classifies as `unknown` and counts as no recipient.
struct ObligationRouter {
  using Phrases = std::vector<std::string_view>;

  // Lower-case phrases matched as plain substrings of the lower-cased text; a trailing
  // space belongs to the phrase.
  static const Phrases configVerbs, configObjects, scheduleEN, scheduleES, replyEN, replyES,
      produceEN, produceES, doEN, doES, recipientPhrases;
  // Stock openers, closers and filler of business mail that a draft must not contain.
  static const Phrases forbiddenBoilerplate;

  static ObligationKind classify(const ObligationSignals& signals);
  static ObligationCTA cta(ObligationKind kind, const std::string& space, bool scheduleAvailable,
                           bool contextOpenable);
  // Classifies and asks the open-context plan whether the cited place can be reopened.
  static ObligationCTA route(const ObligationSignals& signals, const std::string& space,
                             bool scheduleAvailable);

  // A person named in the description, a send-to pattern, or a recipient phrase.
  static bool hasHardRecipientSignal(const ObligationSignals& signals);
  // A hard signal, anything owed to the operator, or a reply the operator owes with no
  // deliverable, task or meeting cue.
  static bool hasRecipientSignal(const ObligationSignals& signals);
  // A known person (two characters or more) or a recipient phrase in the description.
  static bool namesAPerson(const ObligationSignals& signals);

  static bool containsForbiddenBoilerplate(std::string_view text);
};

}  // namespace lumo
