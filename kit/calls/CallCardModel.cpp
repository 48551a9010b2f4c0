/*
 * Builds the card's strings and small choices from a call artifact, its commitments and the
 * resolution ledger, holding no state between calls. Whether the artifact has a space id is the
 * main fork: it picks the title, the routing text, the button and the explainer, and sending needs
 * it too. Commitment rows follow one precedence, a due date first, then the "no rush" mark, then
 * nothing decided. The ledger is consulted separately, only to tick a row.
 */
#include "kit/calls/CallCardModel.hpp"

#include "kit/base/Text.hpp"
#include "kit/obligations/ProactiveEngine.hpp"

namespace lumo {

using namespace text;

namespace {

// An empty stored date counts as none, so "" falls through to the triage mark. A blank " " is not
// empty and still counts as a date.
bool hasDueDate(const StoredCommitment& c) { return c.dueDate && !c.dueDate->empty(); }

}  // namespace

std::string CallCardModel::headerTitle(const CallArtifact& a) {
  return a.spaceID ? "Call \u00b7 " + isolatedIfRightToLeft(a.spaceDisplay)
                   : std::string("Call captured");
}

std::string CallCardModel::headline(const CallArtifact& a) {
  // Each name, the space and the topic set apart: right-to-left ones would otherwise merge
  // over the title's " (", ") — " into one run and read "Call with <topic> — (<space>) <name>".
  std::vector<std::string> named;
  // Blank names are skipped, the others kept untrimmed: {"Dana", " \t", "Lee"} gives "Dana, Lee".
  for (const auto& p : a.participants)
    if (!trimBlanks(p).empty()) named.push_back(isolatedIfRightToLeft(p));
  // Without a usable name the topic is dropped as well and the plain title stands alone.
  if (named.empty()) return headerTitle(a);
  std::string out =
      "Call with " + join(named, ", ") + " (" + isolatedIfRightToLeft(a.spaceDisplay) + ")";
  // The topic is trimmed before the dash is added, so "  Pricing \n" appends "Pricing" and a
  // whitespace-only topic leaves no dangling dash.
  if (a.topic)
    if (const auto topic = trimWhitespace(*a.topic); !topic.empty())
      out += " \u2014 " + isolatedIfRightToLeft(topic);
  return out;
}

// Joins the list as stored; unlike the headline it does not skip blank names.
std::string CallCardModel::participantsLine(const CallArtifact& a) {
  return join(a.participants, ", ");
}

std::string CallCardModel::languageBadge(CallLanguage language) {
  switch (language) {
    case CallLanguage::en:
      return "EN";
    case CallLanguage::es:
      return "ES";
    case CallLanguage::mixed:
      return "EN\u00b7ES";
    case CallLanguage::unknown:
      break;
  }
  // Reached for `unknown`; showsLanguageBadge is false for that value, so a view that asks first
  // never shows this dash.
  return "\u2014";
}

bool CallCardModel::showsLanguageBadge(CallLanguage language) {
  return language != CallLanguage::unknown;
}

CallCardModel::Routing CallCardModel::routing(const CallArtifact& a) {
  if (a.spaceID) return {"\u2192 " + a.spaceDisplay, true};
  return {"\u2192 kept on-device", false};
}

std::string CallCardModel::routingCTA(const CallArtifact& a) {
  return a.spaceID ? "Change" : "Route to a space\u2026";
}

std::optional<std::string> CallCardModel::routingExplainer(const CallArtifact& a) {
  if (a.spaceID) return std::nullopt;
  return "Captured and kept on-device \u2014 Lumo couldn't tell which space this call belongs to. "
         "Route it and Lumo extracts the commitments and drafts the follow-up.";
}

std::string CallCardModel::commitmentLine(const StoredCommitment& c) {
  return hasDueDate(c) ? c.description + " \u00b7 due " + *c.dueDate : c.description;
}

CallCardModel::TriageState CallCardModel::triageState(const StoredCommitment& c) {
  if (hasDueDate(c)) return TriageState::dueOn(*c.dueDate);
  // Comparing the optional with true makes an absent mark and an explicit false the same: both
  // still need triage.
  if (c.triaged == true) return TriageState::noRush();
  return TriageState::needsTriage();
}

std::string CallCardModel::commitmentDisplayLine(const StoredCommitment& c) {
  // The words set apart from the card's " · due …" after them: a right-to-left description
  // would otherwise give the line its direction and carry the suffix to its far side.
  const std::string words = text::isolatedIfRightToLeft(c.description);
  // Same order of checks as triageState; change both together or the row's text and its chips will
  // disagree.
  if (hasDueDate(c)) return words + " \u00b7 due " + *c.dueDate;
  if (c.triaged == true) return words + " \u00b7 no rush";
  return words;
}

std::string CallCardModel::decisionLine(const std::string& decision) {
  return "\u00b7 " + isolatedIfRightToLeft(decision);
}

std::string CallCardModel::triagedLine(const StoredCommitment& c, CallTriage::Choice choice,
                                       const std::string& today) {
  // Uses the choice just made and ignores any date stored in the commitment.
  return text::isolatedIfRightToLeft(c.description) + " " + triageResultSuffix(choice, today);
}

std::string CallCardModel::triageResultSuffix(CallTriage::Choice choice, const std::string& today) {
  // A choice that resolves to no date is "no rush". Otherwise the date is worded relative to
  // `today`: this week, picked on Monday 2026-07-13, reads "due Friday", and picked on Thursday
  // the 16th it reads "due tomorrow".
  const auto resolution = CallTriage::resolve(choice, today);
  if (!resolution.due) return "\u00b7 no rush";
  return "\u00b7 due " + ProactiveEngine::relativeDay(*resolution.due, today);
}

bool CallCardModel::isCommitmentHandled(const std::vector<CommitmentResolution>& ledger,
                                        const std::string& space, const std::string& description) {
  const std::string key = Resolutions::key(space, description);
  // Walks from the back so the first match is the newest entry, which relies on the ledger being
  // in the order written. Dismissed then done ticks the row; done then snoozed does not.
  for (auto it = ledger.rbegin(); it != ledger.rend(); ++it)
    if (it->key == key) return it->status == CommitmentResolution::Status::done;
  return false;
}

CallCardModel::NoteWeight CallCardModel::weight(FusedLine::Origin origin) {
  return origin == FusedLine::Origin::human ? NoteWeight::spine : NoteWeight::fill;
}

bool CallCardModel::canSend(const CallArtifact& a) {
  // The order matters: the draft is dereferenced only once it is known to exist. A draft of
  // whitespace alone counts as no draft.
  return a.spaceID && a.draftFollowUp && !trimWhitespace(*a.draftFollowUp).empty();
}

CallCardModel::SendDecision CallCardModel::sendDecision(bool canInsert) {
  return canInsert ? SendDecision::typeInPlace : SendDecision::copyToClipboard;
}

std::string CallCardModel::label(SendDecision d) {
  return d == SendDecision::typeInPlace ? "Type it here \u21a9" : "Copy draft";
}

std::string CallCardModel::accessibilityLabel(SendDecision d) {
  return d == SendDecision::typeInPlace
             ? "Type the follow-up into the field you're in. You send it \u2014 Lumo never does. "
               "Undoable."
             : "Copy the follow-up to the clipboard to paste where it goes.";
}

}  // namespace lumo
