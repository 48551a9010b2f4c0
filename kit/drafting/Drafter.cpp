/*
 * Turns a space's commitments into a message to send, written by a model when possible and by
 * fixed templates otherwise. Each compose method settles on a commitment or target, renders the
 * plain text first, and returns it marked degraded if there is no provider. Otherwise it builds a
 * prompt from the target, the space's recent memory and the space's cloud policy, and makes one
 * model call through ask(). A refused or failed reply falls back to the plain text, so a model
 * failure never costs the operator the draft. nullopt means there was nothing to write about, not
 * that writing failed.
 */
#include "kit/drafting/Drafter.hpp"

#include <algorithm>

#include "kit/base/Text.hpp"
#include "kit/drafting/DraftClassRegistry.hpp"
#include "kit/drafting/DraftSelection.hpp"
#include "kit/drafting/DraftTexts.hpp"
#include "kit/obligations/ObligationRouter.hpp"

namespace lumo {

namespace {

constexpr std::size_t kMemoryLimit = 6;
// Caps on the call prompt's two lists. The owed list is sorted first, so with seven items the four
// most pressing are named; what the other side owes is taken in the order the caller gives it.
constexpr std::size_t kCallOwedLimit = 4;
constexpr std::size_t kCallOwingLimit = 3;

// Sent with the follow-up and the chase; the call prompt has its own longer wording. This only
// asks the model: the check on the reply is made by ObligationRouter, which is not given this
// text, so a phrase added here is not refused there as a result.
const char* const kNoFiller =
    "\u2022 NO filler / NO boilerplate: never use stock openers or closers. Forbidden phrases "
    "include: \"quick follow-up\", \"on your radar\", \"I hope this finds you well\", \"just "
    "checking in\", \"circling back\", \"touching base\", \"Best,\", \"Best regards\", \"Kind "
    "regards\", \"Espero que te encuentres bien\", \"Saludos cordiales\", \"Quedo atento\". No "
    "hype, no emojis, no sign-off name (they'll add it).";
const char* const kOutputOnly =
    "\u2022 Output ONLY the message body, plain text, ready to paste and send.";

// An unknown language leaves the switch and gets the general line at the end, so the prompt is
// never without a language rule.
std::string noteLanguageLine(CallLanguage language) {
  switch (language) {
    case CallLanguage::en:
      return "Write in English (the operator's notes with this contact are in English).";
    case CallLanguage::es:
      return "Write in Spanish (the operator's notes with this contact are in Spanish).";
    case CallLanguage::mixed:
      return "The thread mixes Spanish and English \u2014 match the contact's dominant language; "
             "prefer Spanish if unclear.";
    case CallLanguage::unknown:
      break;
  }
  return "Match the language of the recent notes/thread exactly.";
}

// The same choice as noteLanguageLine, but worded for a call, because there the language may come
// from the call itself and not from the notes.
std::string callLanguageLine(CallLanguage language) {
  switch (language) {
    case CallLanguage::en:
      return "Write in English (this is the language the call was held in).";
    case CallLanguage::es:
      return "Write in Spanish (this is the language the call was held in).";
    case CallLanguage::mixed:
      return "The call mixed Spanish and English \u2014 match the contact's dominant language; "
             "prefer Spanish if unclear.";
    case CallLanguage::unknown:
      break;
  }
  return "Match the language of the call notes exactly.";
}

// The description and the memory lines are judged as one text, so that a description of a few
// words is not the only evidence when there are notes.
CallLanguage languageOf(const StoredCommitment& c, const std::vector<std::string>& memory) {
  std::string text = c.description;
  for (const auto& line : memory) text += "\n" + line;
  return CallLanguage::detect(text);
}

// The one model call and its verdict: the reply as received less the controls that hide or
// reorder text, or nullopt when the call threw, the reply is empty or longer than a draft
// can be, or (when asked) it holds stock filler.
std::optional<std::string> ask(const ModelProviderPtr& provider, const GenRequest& request,
                               bool refuseFiller) {
  try {
    // The request is const and shared with the caller, so the deadline is set on a copy.
    GenRequest timed = request;
    timed.deadline = Drafter::replyDeadline;
    // The bound is one above the limit on purpose: an overlong reply still measures as too long in
    // the next check and is refused. Bounded at the limit itself, it would pass as a draft cut off
    // in the middle.
    std::string reply = text::boundedModelText(provider->complete(timed).rawText,
                                               Drafter::maxDraftCharacters + 1, text::Lines::many);
    if (reply.empty() || text::characterCount(reply) > Drafter::maxDraftCharacters) {
      return std::nullopt;
    }
    // Tested on the cleaned reply, the same text that would be returned, and not on the raw one.
    if (refuseFiller && ObligationRouter::containsForbiddenBoilerplate(reply)) return std::nullopt;
    return reply;
  } catch (...) {
    // Anything the provider throws counts as no reply, which lets callers handle every failure
    // with the same fallback.
    return std::nullopt;
  }
}

// The commitment's own source wins, and fallback is used only when it has none. The initialisers
// follow DraftProposal's field order, so a field added in the middle there has to be added here
// too.
DraftProposal proposal(const std::string& space, const StoredCommitment& c, FactSource fallback,
                       std::string body, bool degraded) {
  return DraftProposal{space,        c,       std::move(body), c.source.value_or(fallback),
                       c.observedAt, degraded};
}

// The model's message for `c`, or the plain one, marked degraded, when the model gives
// none or only filler.
DraftProposal modelOrPlain(const ModelProviderPtr& provider, const GenRequest& request,
                           const std::string& space, const StoredCommitment& c, FactSource fallback,
                           std::string plain) {
  // The flag is set here next to the choice of text, so degraded is false only when the body is an
  // accepted reply.
  if (auto reply = ask(provider, request, true))
    return proposal(space, c, fallback, std::move(*reply), false);
  return proposal(space, c, fallback, std::move(plain), true);
}

// Without memory the whole block is left out, so the prompt never asks the model to use specifics
// that are not there. The text before it ends with a line feed, so the leading one here makes a
// blank line.
std::string memoryBlock(const DraftTarget& target) {
  if (target.recentMemory.empty()) return "";
  return "\nRecent thread / notes with " + target.display +
         " (most recent first) \u2014 reference these specifics:\n" +
         drafting::memoryLines(target.recentMemory);
}

// Leading and doubled spaces give empty pieces, which are skipped: "  Ana Maria" gives "Ana". A
// recipient with no other characters than spaces, or none at all, comes back as it was.
std::string givenNameOf(const std::string& recipient) {
  for (const auto& piece : text::split(recipient, " ")) {
    if (!piece.empty()) return piece;
  }
  return recipient;
}

}  // namespace

// The store is dereferenced without a check in commitmentsOf and composeClass, so callers must
// pass a real one.
Drafter::Drafter(Workspace workspace, std::shared_ptr<MemoryStore> store)
    : workspace_(std::move(workspace)), store_(std::move(store)) {}

std::vector<StoredCommitment> Drafter::commitmentsOf(const std::string& space) const {
  // Tested before the store is asked, so an id that is not a valid space name looks the same as a
  // space with no commitments.
  if (!Workspace::isValidSpaceId(space)) return {};
  try {
    return store_->commitments(space);
  } catch (...) {
    return {};  // a store that cannot be read owes nothing
  }
}

// Gives the whole owed list in order, for the call follow-up, which names several items. When one
// is enough, selectTarget does without the sort.
std::vector<StoredCommitment> Drafter::sortedOwed(const std::string& space,
                                                  const std::string& today) const {
  std::vector<StoredCommitment> owed;
  for (auto& c : commitmentsOf(space)) {
    // The loop owns the temporary list, so its elements can be moved out instead of copied.
    if (c.direction == "i_owe") owed.push_back(std::move(c));
  }
  DraftSelection::sortMostPressingFirst(owed, today);
  return owed;
}

// Accepts a commitment of either direction: selectTarget passes what the operator owes,
// composeChase what the contact owes. Overdue is fixed here once, so the plain text and the prompt
// built from the same target agree on it.
DraftTarget Drafter::targetFor(const std::string& space, const StoredCommitment& commitment,
                               const std::string& today) const {
  return DraftTarget{space, workspace_.spaceDisplay(space), commitment,
                     workspace_.recentMemory(space, kMemoryLimit),
                     DraftSelection::isOverdue(commitment, today)};
}

std::optional<DraftTarget> Drafter::selectTarget(const std::string& space,
                                                 const std::string& today) const {
  // The first of the sorted owed list is its first minimum: no need to sort them all.
  std::optional<StoredCommitment> best;
  for (auto& c : commitmentsOf(space)) {
    if (c.direction != "i_owe") continue;
    // Only a strictly more pressing item replaces the best so far, so the earlier of two equal
    // ones stays. That is the item sortedOwed would put first, which keeps a follow-up and a call
    // follow-up on the same commitment.
    if (!best || DraftSelection::morePressing(c, *best, today)) best = std::move(c);
  }
  if (!best) return std::nullopt;
  return targetFor(space, *best, today);
}

// Decides between a message to someone and a note to oneself. compose and composeChase also use it
// to keep the model out when there is nobody to write to.
bool Drafter::hasRecipient(const DraftTarget& target, const std::vector<std::string>& people) {
  ObligationSignals signals;
  signals.description = target.commitment.description;
  signals.direction = target.commitment.direction;
  signals.source = target.commitment.source;
  signals.sourceFile = target.commitment.sourceFile;
  signals.people = people;
  signals.spaceDisplay = target.display;
  return ObligationRouter::hasRecipientSignal(signals);
}

CallLanguage Drafter::detectLanguage(const DraftTarget& target) {
  return languageOf(target.commitment, target.recentMemory);
}

std::string Drafter::renderActionNote(const DraftTarget& target) {
  const auto& c = target.commitment;
  // Only a clear Spanish result picks the Spanish label; mixed and unknown both get the English
  // one.
  const bool es = detectLanguage(target) == CallLanguage::es;
  std::string out = (es ? "Siguiente: " : "Next: ") + c.description;
  // A due date of 2025-08-01 with today 2025-07-05 gives "Next: send the quote — due 2025-08-01."
  if (c.dueDate) out += (target.isOverdue ? " \u2014 was due " : " \u2014 due ") + *c.dueDate;
  return out + ".";
}

std::string Drafter::renderPlain(const DraftTarget& target,
                                 const std::vector<std::string>& people) {
  // A self-task never gets a letter-shaped text.
  if (!hasRecipient(target, people)) return renderActionNote(target);
  const bool es = detectLanguage(target) == CallLanguage::es;
  return (es ? "Sobre " : "Following up on ") + target.commitment.description +
         drafting::dueSuffix(target.commitment, target.isOverdue) + ".";
}

// The counterpart of renderPlain for something the contact owes. With a recipient it is a question
// to them, and without one it is a note that names whom the operator is waiting on.
std::string Drafter::renderChasePlain(const DraftTarget& target,
                                      const std::vector<std::string>& people) {
  const auto& c = target.commitment;
  const bool es = detectLanguage(target) == CallLanguage::es;
  if (!hasRecipient(target, people)) {
    std::string out =
        (es ? "Pendiente de " : "Waiting on ") + target.display + ": " + c.description;
    if (c.dueDate) out += " \u2014 they said " + *c.dueDate;
    return out + ".";
  }
  std::string out = (es ? "\u00BFAlguna novedad sobre " : "Any update on ") + c.description;
  if (c.dueDate) {
    // Not yet overdue, the date is put more softly: "Any update on the signed contract (you'd
    // mentioned 2025-08-01)?" Once the date has passed, the words become "you'd said".
    out += target.isOverdue ? " (you'd said " + *c.dueDate + ")"
                            : " (you'd mentioned " + *c.dueDate + ")";
  }
  return out + "?";
}

// Works from a language the caller has already settled and detects nothing itself, so any value
// other than es is written in English.
std::string Drafter::renderCallFollowUpPlain(const std::string& given, const StoredCommitment& top,
                                             bool isOverdue, CallLanguage lang) {
  if (lang == CallLanguage::es) {
    std::string out = "Hola " + given + " \u2014 sobre " + top.description;
    if (top.dueDate) out += (isOverdue ? " (era para " : " (para ") + *top.dueDate + ")";
    return out + ".";
  }
  std::string out = "Hi " + given + " \u2014 following up on " + top.description;
  if (top.dueDate) out += (isOverdue ? " (was due " : " (due ") + *top.dueDate + ")";
  return out + ".";
}

// appName is printed as given, so a window title works too. The middle line shows the plain due
// date even for a late item, because a proposal does not record whether it was overdue, and
// degraded alone decides between "Written locally" and "From your notes".
std::string Drafter::confirmCard(const DraftProposal& proposal, const std::string& appName) const {
  std::string second = "\u21B3 Follow-up on: " + proposal.commitment.description;
  if (proposal.commitment.dueDate) second += " (due " + *proposal.commitment.dueDate + ")";
  return "Drafted into " + appName + " \u2014 review and send.\n" + second + "\n\u21B3 " +
         (proposal.degraded ? "Written locally" : "From your notes") + " \u00B7 " +
         workspace_.spaceDisplay(proposal.spaceID) + " \u00B7 not sent";
}

std::optional<DraftProposal> Drafter::compose(const std::string& space, const std::string& today,
                                              const ModelProviderPtr& provider,
                                              const std::vector<std::string>& people) const {
  const auto target = selectTarget(space, today);
  // Nothing owed is told apart from a failed model call, which still returns a draft.
  if (!target) return std::nullopt;
  const auto& c = target->commitment;
  if (!hasRecipient(*target, people))
    return proposal(space, c, FactSource::user, renderActionNote(*target), true);
  // Rendered before the provider is looked at, because it serves both as the result without one
  // and as the fallback after a refused reply.
  std::string plain = renderPlain(*target, people);
  if (!provider) return proposal(space, c, FactSource::user, std::move(plain), true);

  // The memory block goes last because it may be empty. The due text is the same dueSuffix the
  // plain version uses, so the model and the template state the same date.
  const std::string user = "Contact / company: " + target->display + "\n" +
                           "What you owe them: " + c.description +
                           drafting::dueSuffix(c, target->isOverdue) + "\n" + memoryBlock(*target);
  // The language is worked out here and stated as a fact, which leaves the model less to guess
  // than asking it to match the notes.
  const std::string system = text::join(
      {"You draft a short, ready-to-send message AS the operator (first person, their voice) to a "
       "contact, following up on ONE thing the operator owes. Follow every rule:",
       "\u2022 LANGUAGE: " + noteLanguageLine(detectLanguage(*target)),
       "\u2022 VOICE: sound like a busy, warm, competent founder writing quickly to someone they "
       "know \u2014 natural and specific, never templated or corporate.",
       "\u2022 SPECIFIC: reference the concrete details from the context (what was last discussed, "
       "the exact deliverable, the name). A generic 'just following up' is a failure.",
       kNoFiller,
       "\u2022 TRUTH: use ONLY the facts given \u2014 invent no dates, names, numbers, or "
       "promises. "
       "If the context is thin, keep it short and honest rather than padding.",
       kOutputOnly},
      "\n");
  // The space id and its cloud policy travel with the request, so each call is made under the
  // rules of the space whose notes it carries.
  const GenRequest request(system, user, drafting::kMessageSchemaHint, drafting::kMaxTokens, space,
                           workspace_.cloudPolicy(space));
  return modelOrPlain(provider, request, space, c, FactSource::user, std::move(plain));
}

// Writes about the commitment it is given and selects nothing, so there is always a result and no
// optional. A commitment without a source is marked as coming from a call, where compose would
// mark it as the user's.
DraftProposal Drafter::composeChase(const std::string& space, const StoredCommitment& commitment,
                                    const std::string& today, const ModelProviderPtr& provider,
                                    const std::vector<std::string>& people) const {
  const DraftTarget target = targetFor(space, commitment, today);
  std::string plain = renderChasePlain(target, people);
  // An id that names no space folder has no policy to send under: it stays local.
  if (!provider || !Workspace::isValidSpaceId(space) || !hasRecipient(target, people))
    return proposal(space, commitment, FactSource::call, std::move(plain), true);

  // Worded as the contact's promise in place of dueSuffix: a late item reads " (they said
  // 2025-06-01 — now overdue)", and one without a date adds nothing.
  std::string due;
  if (commitment.dueDate) {
    due = target.isOverdue ? " (they said " + *commitment.dueDate + " \u2014 now overdue)"
                           : " (they said " + *commitment.dueDate + ")";
  }
  const std::string user = "Contact / company: " + target.display + "\n" +
                           "What THEY owe YOU (still outstanding): " + commitment.description +
                           due + "\n" + memoryBlock(target);
  const std::string system = text::join(
      {"You draft a short, ready-to-send message AS the operator (first person, their voice) to a "
       "contact, following up on ONE thing the CONTACT owes the operator (something they promised "
       "and haven't delivered). Follow every rule:",
       "\u2022 LANGUAGE: " + noteLanguageLine(detectLanguage(target)),
       "\u2022 VOICE: sound like a busy, warm, competent founder writing quickly to someone they "
       "know \u2014 friendly and direct, never pushy, never templated or corporate.",
       "\u2022 SPECIFIC: reference the concrete thing you're waiting on (the exact deliverable, "
       "the "
       "name). A generic 'just checking in' is a failure.",
       kNoFiller,
       "\u2022 TRUTH: use ONLY the facts given \u2014 invent no dates, names, numbers, or "
       "promises.",
       kOutputOnly},
      "\n");
  const GenRequest request(system, user, drafting::kMessageSchemaHint, drafting::kMaxTokens, space,
                           workspace_.cloudPolicy(space));
  return modelOrPlain(provider, request, space, commitment, FactSource::call, std::move(plain));
}

// There is no recipient check here, since the caller names the person the call was with.
std::optional<DraftProposal> Drafter::composeCallFollowUp(
    const std::string& space, const std::string& recipient, CallLanguage language,
    const std::vector<StoredCommitment>& theirs, const std::optional<std::string>& topic,
    const std::string& today, const ModelProviderPtr& provider) const {
  const auto owed = sortedOwed(space, today);
  if (owed.empty()) return std::nullopt;
  // A reference into owed, which is const and lives until the return, so it stays valid through
  // the prompt and the final proposal.
  const auto& top = owed.front();
  const DraftTarget target = targetFor(space, top, today);
  // The notes are consulted only when the call's language is unknown. A mixed call stays mixed and
  // is not overruled by them.
  const CallLanguage effective =
      language == CallLanguage::unknown ? detectLanguage(target) : language;
  const std::string given = givenNameOf(recipient);
  std::string plain = renderCallFollowUpPlain(given, top, target.isOverdue, effective);
  if (!provider) return proposal(space, top, FactSource::call, std::move(plain), true);

  std::string user = "Contact: " + given + " (" + target.display + ")\n";
  // An empty topic is treated like a missing one, so the prompt never has a label with nothing
  // after it.
  if (topic && !topic->empty()) user += "The call was about: " + *topic + "\n";
  user += "\nWhat YOU owe " + given +
          " (reference the most pressing ones naturally \u2014 do NOT list mechanically):\n";
  std::vector<std::string> lines;
  // The smaller of cap and size keeps the index in range: two owed items give two lines, seven
  // give four.
  for (std::size_t i = 0; i < std::min(kCallOwedLimit, owed.size()); ++i) {
    lines.push_back("- " + owed[i].description +
                    (owed[i].dueDate ? " (due " + *owed[i].dueDate + ")" : ""));
  }
  user += text::join(lines, "\n");
  // The heading is added only with items under it; otherwise the model would be invited to mention
  // debts that do not exist.
  if (!theirs.empty()) {
    user += "\n\nWhat " + given +
            " owes YOU (you MAY note you're waiting on these, lightly \u2014 never demand):\n";
    // lines still holds what the operator owes, and without this those items would be listed again
    // as the contact's.
    lines.clear();
    for (std::size_t i = 0; i < std::min(kCallOwingLimit, theirs.size()); ++i) {
      lines.push_back("- " + theirs[i].description +
                      (theirs[i].dueDate ? " (they said " + *theirs[i].dueDate + ")" : ""));
    }
    user += text::join(lines, "\n");
  }
  // given is set in both the opening and the greeting rule, so the model addresses the same first
  // name the plain version uses.
  const std::string system = text::join(
      {"You draft a short, ready-to-send message AS the operator (first person, their voice) to " +
           given + ", a person they just finished a call with. Follow every rule:",
       "\u2022 LANGUAGE: " + callLanguageLine(effective),
       "\u2022 OPEN by addressing " + given +
           " by first name, warmly and briefly (a one-line greeting that references the call just "
           "happened) \u2014 never a stock opener.",
       "\u2022 VOICE: a busy, warm, competent founder writing quickly to someone they know \u2014 "
       "plain and specific, never templated or corporate. At most one short paragraph.",
       "\u2022 SPECIFIC: name the concrete things \u2014 what you'll send them, what you're still "
       "waiting on \u2014 using the deliverables and topic given. A generic 'great call, let's "
       "stay "
       "in touch' is a failure.",
       "\u2022 NO filler / NO boilerplate / NO exclamation-mark spam: never use stock openers or "
       "closers. Forbidden phrases include: \"quick follow-up\", \"on your radar\", \"I hope this "
       "finds you well\", \"just checking in\", \"circling back\", \"touching base\", \"Best,\", "
       "\"Best regards\", \"Kind regards\", \"Espero que te encuentres bien\", \"Saludos "
       "cordiales\", \"Quedo atento\". No hype, no emojis, no sign-off name (they'll add it).",
       "\u2022 TRUTH: use ONLY the facts given \u2014 invent no dates, names, numbers, or "
       "promises.",
       kOutputOnly},
      "\n");
  const GenRequest request(system, user, drafting::kMessageSchemaHint, drafting::kMaxTokens, space,
                           workspace_.cloudPolicy(space));
  // The proposal is tied to the top commitment alone, although the message may mention up to four.
  return modelOrPlain(provider, request, space, top, FactSource::call, std::move(plain));
}

// Hands the choice of target and all the wording to the class's registered producer, and keeps
// only the model call and the fallback here. A class without a producer and a producer without a
// target both give nullopt.
std::optional<DraftClassProposal> Drafter::composeClass(DraftClass draftClass,
                                                        const std::string& space,
                                                        const std::string& today,
                                                        const ModelProviderPtr& provider) const {
  const DraftClassProducer* producer = DraftClassRegistry::producer(draftClass);
  if (!producer) return std::nullopt;
  const auto target = producer->selectTarget(space, today, workspace_, *store_);
  if (!target) return std::nullopt;
  // Starts as a complete local draft, so returning it at any later point is valid. It keeps the
  // target's facts whichever text ends up as the body.
  DraftClassProposal result{
      draftClass, space, target->commitments, producer->renderPlain(*target), true, target->facts};
  if (!provider) return result;
  const GenRequest request(producer->systemPrompt(), producer->userContext(*target),
                           drafting::kMessageSchemaHint, drafting::kMaxTokens, space,
                           workspace_.cloudPolicy(space));
  // Class drafts are not checked for filler here: their grounding is checked when shown.
  if (auto reply = ask(provider, request, false)) {
    // Body and flag change together, and a failed call leaves both as the local draft set them.
    result.body = std::move(*reply);
    result.degraded = false;
  }
  return result;
}

}  // namespace lumo
