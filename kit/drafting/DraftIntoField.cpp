/*
 * Drafts a follow-up for whichever space the focused window belongs to and types it into the field
 * that has the cursor. run() settles the target, the policy and the space, then drafts in a task;
 * its completion passes the proposal to type(), and afterTyping() turns the typist's result into a
 * notice, a log entry or a clipboard copy. When the keys are not yet available, afterTyping()
 * waits and calls type() again with the same proposal. The callbacks hold a weak token and test it
 * before touching the object, since they may run after it is gone.
 */
#include "kit/drafting/DraftIntoField.hpp"

#include "kit/base/Text.hpp"
#include "kit/drafting/BriefActions.hpp"
#include "kit/drafting/DraftGrounding.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/drafting/DrafterHand.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/drafting/InsertLogWriter.hpp"
#include "kit/drafting/ReplyInsertion.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/HandWiring.hpp"
#include "kit/hands/InserterHand.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

std::string protectedNotice(const std::string& reason) {
  return "Can't draft into this field \u2014 it's protected (" + reason + ").";
}
// A field its application did not name in time is no missing cursor: the operator is told
// to try again, not to put the cursor somewhere.
std::string cursorNotice(const std::string& reason, const InsertTarget& target) {
  // Matches the end of the reason, so text in front of the constant does not matter.
  if (reason.ends_with(AccessibilityInserter::pointedFieldUnanswered) ||
      reason.ends_with(AccessibilityInserter::fieldUnanswered))
    return "Couldn't draft into this field \u2014 " +
           (target.appName.empty() ? std::string("the app") : target.appName) +
           " didn't say in time which field has your cursor, so nothing was typed.\nTry "
           "\u201cDraft into this field\u201d again in a moment.";
  return "Put your cursor in a message field, then use \u201cDraft into this field\u201d. (" +
         reason + ")";
}
constexpr const char* kCouldntInsert = "Couldn't insert \u2014 open a text field and try again.";

}  // namespace

void DraftIntoField::run() {
  // Asked from the menu, so always answered.
  if (host_.blinded()) {
    host_.showNotice("Lumo is blinded \u2014 choose Resume watching in its menu, then try again.",
                     6);
    return;
  }
  // This target is copied along to the typing step, so the draft is aimed at the field chosen here
  // even though drafting takes time.
  const auto target = host_.currentInsertTarget();
  if (!target) {
    host_.showNotice(
        "Put your cursor in a message field, then use \u201cDraft into this field\u201d.", 6);
    return;
  }
  // Asked before any drafting, so a protected field costs no model call. type() asks again because
  // the answer may have changed by then.
  if (const auto reason = host_.insertPolicy().decide(*target).blockedReason()) {
    host_.showNotice(protectedNotice(*reason), 6);
    return;
  }
  const std::string label =
      target->windowTitle && !target->windowTitle->empty() ? *target->windowTitle : "this field";
  const SignalFrame frame{target->appBundleID, target->appName, target->windowTitle};
  const auto decision = SpaceResolver::resolveTraced(
                            frame, SignalsStore(workspace_).all(), host_.priorDecision(),
                            PerceptionPolicy::defaultPolicy(), ResolverConfig::defaultConfig())
                            .first;
  // Stay is taken as it is, while a switch counts only from acceptFloor upward. Any other decision
  // leaves this empty, and the user is asked to open the space instead of getting a draft for a
  // guessed one.
  std::optional<std::string> space;
  if (const auto* stay = decision.as<SwitchDecision::Stay>()) space = stay->spaceID;
  if (const auto* to = decision.as<SwitchDecision::SwitchTo>(); to && to->confidence >= acceptFloor)
    space = to->spaceID;
  if (!space) {
    host_.showNotice(
        "Not sure which space this is \u2014 open it, then use \u201cDraft into this field\u201d.",
        6);
    return;
  }
  const std::string display = workspace_.spaceDisplay(*space);
  host_.showNotice("Drafting your follow-up to " + display + "\u2026", 2);

  std::weak_ptr<bool> alive = alive_;
  const auto people = BriefActions(host_, workspace_).people(*space);
  const auto provider = host_.draftProvider();
  // Asked again just before the work is queued, and this time the exit shows no notice.
  if (host_.blinded()) return;
  // The work callable captures copies and not this, so it can finish even if the object is
  // destroyed meanwhile. Only the two completions use this, after testing the token.
  host_.tasks().run(
      [workspace = workspace_, space = *space, today = host_.today(), provider, people] {
        const Drafter drafter(workspace, MemoryStoreFactory::makeForReading(workspace));
        return drafter.compose(space, today, provider, people);
      },
      [this, alive, space = *space, display, label,
       target = *target](std::optional<DraftProposal> proposal) {
        if (alive.expired() || host_.blinded()) return;
        if (!proposal) {
          host_.showNotice("Nothing owed here \u2014 you're clear in " + display + ".", 6);
          return;
        }
        // Flags do not stop the typing; they only add a warning to the notice that follows.
        const auto flags = DraftGrounding::flags(
            workspace_, MemoryStoreFactory::makeForReading(workspace_), proposal->body, space,
            host_.today(), host_.liveSuppressEnabled());
        std::string suffix;
        if (const auto warning = DraftGrounding::warning(flags)) suffix = "\n" + *warning;
        if (host_.gateWiringEnabled())
          host_.performHand(DrafterHand().describe(*proposal, label), false);
        type(*proposal, space, display, label, target, suffix);
      },
      [this, alive](const std::string&) {
        if (alive.expired()) return;
        host_.showNotice(kCouldntInsert, 6);
      });
}

// Reached from run() and again from waitForKeys(), each time with the finished proposal, so a wait
// for keys does not cause a second draft.
void DraftIntoField::type(const DraftProposal& proposal, const std::string& space,
                          const std::string& display, const std::string& label,
                          const InsertTarget& target, const std::string& suffix) {
  if (host_.blinded()) return;
  // Run again after the keys prompt: the floor is asked again, then the typist's checks.
  if (const auto reason = host_.insertPolicy().decide(target).blockedReason()) {
    host_.showNotice(protectedNotice(*reason), 6);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // Everything the callback needs is captured by value, because the parameters are references and
  // may be gone when it runs.
  ReplyInsertion::type(
      host_, proposal.body, space, target,
      [this, alive, proposal, space, display, label, target, suffix](ReplyInsertion::Typed typed) {
        if (!alive.expired()) afterTyping(proposal, space, display, label, target, suffix, typed);
      });
}

// Reads the result in a fixed order: a hand outcome first, then an error, then the plain insert
// outcome. Each of the first two returns, so the last part can rely on neither being set.
void DraftIntoField::afterTyping(const DraftProposal& proposal, const std::string& space,
                                 const std::string& display, const std::string& label,
                                 const InsertTarget& target, const std::string& suffix,
                                 const ReplyInsertion::Typed& typed) {
  const Drafter drafter(workspace_, MemoryStoreFactory::makeForReading(workspace_));
  const auto confirmed = [&] {
    host_.showNotice(drafter.confirmCard(proposal, label) + suffix, 6);
    // The log receives the draft's character count, not its text.
    InsertLogWriter::append(workspace_, host_.now(), space, target, proposal.degraded,
                            static_cast<std::int64_t>(text::characterCount(proposal.body)));
  };
  // Where no key could be sent the typist left the draft on the clipboard: it is copied
  // for its timed clear and the operator is told to paste it.
  const auto copied = [&] {
    host_.copyToClipboard(proposal.body, ReplyInsertion::clipboardClearSeconds);
    host_.showNotice(ReplyInsertion::copiedInsteadNotice(display, target) + suffix, 6);
  };
  // Keys or a write went out and the field does not hold the draft: say what it holds.
  const auto toldWhatLanded = [&] {
    // Returns true when it has already told the user, so the caller must stop; false means no
    // landing is known or the draft landed exactly, and the caller goes on to its own notice. A
    // cut landing logs what arrived, for example 80 when 80 of 200 characters landed, while the
    // other kinds copy the full draft and log nothing.
    const auto& landing = typed.landing;
    if (!landing || landing->kind == AccessibilityInserter::Landing::Kind::exact) return false;
    if (landing->kind == AccessibilityInserter::Landing::Kind::cut) {
      InsertLogWriter::append(workspace_, host_.now(), space, target, proposal.degraded,
                              static_cast<std::int64_t>(text::characterCount(landing->typed)));
    } else {
      host_.copyToClipboard(proposal.body, ReplyInsertion::clipboardClearSeconds);
    }
    host_.showNotice(
        ReplyInsertion::landingNotice(display, target, *landing, proposal.body, false) + suffix, 6);
    return true;
  };
  const auto waitForKeys = [&] {
    std::weak_ptr<bool> alive = alive_;
    host_.whenKeysAnswered([this, alive, proposal, space, display, label, target, suffix] {
      if (!alive.expired()) type(proposal, space, display, label, target, suffix);
    });
  };
  if (typed.hand) {
    const HandOutcome& outcome = *typed.hand;
    // toldWhatLanded() shows notices and may write the log or clipboard, so it stands last, behind
    // the tests that rule out a deferred or landed outcome.
    if (!outcome.is<HandOutcome::Deferred>() && !HandWiring::landed(outcome) && toldWhatLanded())
      return;
    if (outcome.is<HandOutcome::Deferred>()) {
      waitForKeys();
    } else if (const auto* blocked = std::get_if<HandOutcome::Blocked>(&outcome.value)) {
      // The prefix separates a refusal by policy from a cursor problem, which needs a different
      // notice.
      host_.showNotice(text::startsWith(blocked->reason, "insert refused")
                           ? protectedNotice(blocked->reason)
                           : cursorNotice(blocked->reason, target),
                       6);
    } else if (const auto* failed = std::get_if<HandOutcome::Failed>(&outcome.value)) {
      if (AccessibilityInserter::leftOnClipboard(failed->reason))
        copied();
      else
        host_.showNotice(kCouldntInsert, 6);
    } else {
      confirmed();
    }
    return;
  }
  if (typed.error) {
    if (typed.insertError && toldWhatLanded()) return;
    if (typed.leftOnClipboard)
      copied();
    else
      host_.showNotice(kCouldntInsert, 6);
    return;
  }
  if (!typed.inserted) {  // refused before the typist: a draft no field can carry
    host_.showNotice(protectedNotice(AccessibilityInserter::untypable), 6);
    return;
  }
  const InsertOutcome& result = *typed.inserted;
  // The same order as for a hand outcome: a finished insert or a wait for keys must skip the
  // landing report and its side effects.
  if (!result.as<InsertOutcome::Inserted>() && !AccessibilityInserter::waitingForKeys(result) &&
      toldWhatLanded())
    return;
  if (result.as<InsertOutcome::Inserted>()) {
    confirmed();
  } else if (AccessibilityInserter::waitingForKeys(result)) {
    waitForKeys();
  } else if (const auto* blocked = result.as<InsertOutcome::Blocked>()) {
    host_.showNotice(protectedNotice(blocked->reason), 6);
  } else if (const auto* noField = result.as<InsertOutcome::NoField>()) {
    host_.showNotice(cursorNotice(noField->reason, target), 6);
  }
}

}  // namespace lumo
