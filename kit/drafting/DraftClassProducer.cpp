/*
 * Implements the four kinds of draft, each of which picks its target from a space's commitments
 * and turns it into local text, a system prompt and a user context. Follow-up, introduction and
 * nudge share one path: read the commitments, filter them, take the most pressing one and build a
 * target around it. The status ping instead takes the whole list, sorted by description. The text
 * methods work from the target alone and never go back to the store, so a target has to be
 * selected first.
 */
#include "kit/drafting/DraftClassProducer.hpp"

#include <algorithm>

#include "kit/base/Text.hpp"
#include "kit/drafting/DraftSelection.hpp"
#include "kit/drafting/DraftTexts.hpp"
#include "kit/drafting/DraftVoiceRules.hpp"

namespace lumo {

namespace {

// The number of memory lines asked for per target. They reach the model's context and also the
// target's facts, so a change here alters what counts as grounded.
constexpr std::size_t kMemoryLimit = 6;

// Every commitment of the space; a store that throws, or an id that names no space
// folder, reads as none.
std::vector<StoredCommitment> readAll(const std::string& space, MemoryStore& store) {
  // The id is checked before the store is asked, so "", ".." or "a/b" gives an empty list and then
  // no target.
  if (!Workspace::isValidSpaceId(space)) return {};
  try {
    return store.commitments(space);
  } catch (...) {
    return {};
  }
}

// The target of the single most pressing candidate the filter keeps.
template <class Keep>
std::optional<DraftClassTarget> singleTarget(DraftClass draftClass, const std::string& space,
                                             const std::string& today, const Workspace& workspace,
                                             MemoryStore& store, Keep keep) {
  // The filter runs before the ranking, so an item of another kind cannot win and hide a suitable
  // one: a nudge is found even when something the operator owes is more overdue.
  std::vector<StoredCommitment> candidates;
  for (auto& c : readAll(space, store)) {
    if (keep(c)) candidates.push_back(std::move(c));
  }
  const auto pick = DraftSelection::mostPressing(candidates, today);
  if (!pick) return std::nullopt;
  const bool overdue = DraftSelection::isOverdue(*pick, today);
  // The target holds exactly one commitment, which is why the text methods read front(). The
  // overdue flag is fixed here against the same `today` that ranked the candidates, so later
  // wording needs no date.
  return DraftClassTarget(draftClass, space, workspace.spaceDisplay(space),
                          workspace.recentMemory(space, kMemoryLimit), {*pick}, overdue);
}

// The opening must end with its own full stop, since just one space is put between it and the
// shared rules.
std::string withRules(const std::string& opening) {
  return opening + " " + std::string(DraftVoiceRules::shared);
}

// "Contact / company: <display>\n<label><description><due>\n" and the memory block.
std::string singleItemContext(const DraftClassTarget& target, const std::string& label) {
  // An empty target gives empty text, which also keeps front() from being called on an empty
  // vector.
  if (target.commitments.empty()) return "";
  const auto& c = target.commitments.front();
  // With the label "What you owe them: " this gives "Contact / company: Acme", then "What you owe
  // them: send overdue NDA (was due 2026-06-10 — overdue)", each on its own line.
  std::string out = "Contact / company: " + target.display + "\n" + label + c.description +
                    drafting::dueSuffix(c, target.isOverdue) + "\n";
  if (!target.recentMemory.empty()) {
    out += "\nRecent thread / notes with " + target.display +
           " (most recent first) \u2014 reference these specifics:\n" +
           drafting::memoryLines(target.recentMemory);
  }
  return out;
}

}  // namespace

// Follow-up.

std::optional<DraftClassTarget> FollowUpDraftClass::selectTarget(const std::string& space,
                                                                 const std::string& today,
                                                                 const Workspace& workspace,
                                                                 MemoryStore& store) const {
  // Introductions are owed items too, so a space whose most pressing debt is an introduction
  // yields the same commitment here and in the introduction class.
  return singleTarget(draftClass(), space, today, workspace, store,
                      [](const StoredCommitment& c) { return c.direction == "i_owe"; });
}

std::string FollowUpDraftClass::renderPlain(const DraftClassTarget& target) const {
  if (target.commitments.empty()) return "";
  const auto& c = target.commitments.front();
  return "Following up on " + c.description + drafting::dueSuffix(c, target.isOverdue) + ".";
}

std::string FollowUpDraftClass::systemPrompt() const {
  return withRules(
      "You draft a short, ready-to-send FOLLOW-UP message AS the operator (first person, their "
      "voice) to a contact, following up on ONE thing the operator owes.");
}

std::string FollowUpDraftClass::userContext(const DraftClassTarget& target) const {
  return singleItemContext(target, "What you owe them: ");
}

// Introduction.

std::optional<DraftClassTarget> IntroDraftClass::selectTarget(const std::string& space,
                                                              const std::string& today,
                                                              const Workspace& workspace,
                                                              MemoryStore& store) const {
  // The cues are searched in lower-cased text, so "Intro Priya to the CFO" matches. The trailing
  // space in two of them keeps out "introduction deck" and "connecting flight"; it also means that
  // a description ending in "intro" does not match.
  return singleTarget(draftClass(), space, today, workspace, store, [](const StoredCommitment& c) {
    if (c.direction != "i_owe") return false;
    const std::string lower = text::toLower(c.description);
    return text::contains(lower, "introduce") || text::contains(lower, "intro ") ||
           text::contains(lower, "connect ");
  });
}

// The due date is left out of this text and of the user context, although the target's facts still
// list it.
std::string IntroDraftClass::renderPlain(const DraftClassTarget& target) const {
  if (target.commitments.empty()) return "";
  return "Making the introduction: " + target.commitments.front().description + ".";
}

std::string IntroDraftClass::systemPrompt() const {
  return withRules(
      "You draft a short, ready-to-send INTRODUCTION message AS the operator (first person, their "
      "voice), connecting people/parties per ONE confirmed introduction the operator owes.");
}

std::string IntroDraftClass::userContext(const DraftClassTarget& target) const {
  if (target.commitments.empty()) return "";
  std::string out = "Space / context: " + target.display + "\n" +
                    "The introduction you owe: " + target.commitments.front().description + "\n";
  if (!target.recentMemory.empty()) {
    out += "\nRecent thread / notes (most recent first) \u2014 reference these specifics:\n" +
           drafting::memoryLines(target.recentMemory);
  }
  return out;
}

// Status ping.

std::optional<DraftClassTarget> StatusPingDraftClass::selectTarget(const std::string& space,
                                                                   const std::string&,
                                                                   const Workspace& workspace,
                                                                   MemoryStore& store) const {
  // Both directions are kept, and the date parameter is unnamed because neither the choice nor the
  // order depends on today.
  auto all = readAll(space, store);
  // A lone item is the follow-up's or the nudge's job.
  if (all.size() < 2) return std::nullopt;
  // Sorting by description makes the text independent of the order in the store; being stable, the
  // sort leaves items with equal descriptions in stored order.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return DraftSelection::textLess(a.description, b.description);
  });
  // The overdue flag stays false even when some items are late, because it describes a single
  // commitment and this target covers several.
  return DraftClassTarget(draftClass(), space, workspace.spaceDisplay(space),
                          workspace.recentMemory(space, kMemoryLimit), std::move(all), false);
}

// Splits the items by direction and drops the sentence of a side that has none. Descriptions "b
// thing" and "a thing", both owed by the operator, arrive sorted and give "From my side: a thing;
// b thing." with no "Still waiting on" part. Due dates are not mentioned here.
std::string StatusPingDraftClass::renderPlain(const DraftClassTarget& target) const {
  std::vector<std::string> mine, theirs;
  for (const auto& c : target.commitments) {
    if (c.direction == "i_owe") mine.push_back(c.description);
    if (c.direction == "they_owe") theirs.push_back(c.description);
  }
  std::vector<std::string> parts = {"Status on where things stand:"};
  if (!mine.empty()) parts.push_back("From my side: " + text::join(mine, "; ") + ".");
  if (!theirs.empty()) parts.push_back("Still waiting on: " + text::join(theirs, "; ") + ".");
  parts.push_back("Nothing needed from you right now.");
  return text::join(parts, " ");
}

std::string StatusPingDraftClass::systemPrompt() const {
  return withRules(
      "You draft a short, ready-to-send STATUS-PING message AS the operator (first person, their "
      "voice) \u2014 a no-ask update summarizing where things stand across the OPEN items in this "
      "relationship. Do not ask for anything or create a new commitment.");
}

std::string StatusPingDraftClass::userContext(const DraftClassTarget& target) const {
  std::vector<std::string> items;
  for (const auto& c : target.commitments) {
    std::string line = "- ";
    line += c.direction == "i_owe" ? "you owe them" : "they owe you";
    line += ": " + c.description;
    // The date is given as it is, without any overdue wording, since the target does not say which
    // items are late.
    if (c.dueDate) line += " (due " + *c.dueDate + ")";
    items.push_back(std::move(line));
  }
  // The joined list has no newline at its end, so the memory block below starts with two to leave
  // a blank line; the single-item contexts end in a newline and need just one more.
  std::string out =
      "Contact / company: " + target.display + "\n" + "Open items:\n" + text::join(items, "\n");
  if (!target.recentMemory.empty()) {
    out += "\n\nRecent thread / notes (most recent first) \u2014 reference these specifics:\n" +
           drafting::memoryLines(target.recentMemory);
  }
  return out;
}

// Nudge.

std::optional<DraftClassTarget> NudgeDraftClass::selectTarget(const std::string& space,
                                                              const std::string& today,
                                                              const Workspace& workspace,
                                                              MemoryStore& store) const {
  // The mirror of the follow-up: the same ranking over what the contact owes, so the two classes
  // never pick the same commitment.
  return singleTarget(draftClass(), space, today, workspace, store,
                      [](const StoredCommitment& c) { return c.direction == "they_owe"; });
}

// Worded as a question to the contact, for example "Any update on Acme owes the signed SOW (was
// due 2026-06-20 — overdue)?", with the description quoted as stored.
std::string NudgeDraftClass::renderPlain(const DraftClassTarget& target) const {
  if (target.commitments.empty()) return "";
  const auto& c = target.commitments.front();
  return "Any update on " + c.description + drafting::dueSuffix(c, target.isOverdue) + "?";
}

std::string NudgeDraftClass::systemPrompt() const {
  return withRules(
      "You draft a short, ready-to-send NUDGE message AS the operator (first person, their voice) "
      "to a contact, gently prompting them on ONE thing THEY owe the operator.");
}

std::string NudgeDraftClass::userContext(const DraftClassTarget& target) const {
  return singleItemContext(target, "What they owe you: ");
}

}  // namespace lumo
