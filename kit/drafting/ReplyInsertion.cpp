/*
 * Puts an approved reply into the operator's field, or on the clipboard when that fails, and takes
 * it out again on request. insertReply screens the text and the target, then type reads the field,
 * types and collects the landing on the host's typist worker; the resulting Typed comes back to a
 * main-thread callback that chooses between an undo card, a clipboard copy and waiting. The undo
 * mirrors this: undo reads, decides and restores on the typist, and undone reports on the main
 * thread. Both directions can stop at the desktop's keys prompt and start over through
 * afterKeysAnswer. Work that returns to the object later first checks a weak hold on alive_.
 */
#include "kit/drafting/ReplyInsertion.hpp"

#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"

#include "kit/drafting/DraftGrounding.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/hands/HandWiring.hpp"
#include "kit/hands/InsertUndo.hpp"
#include "kit/hands/InserterHand.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {
namespace {

// Shown as the whole notice, with no Ctrl+Z advice: the field holds later edits, which the
// application's undo would take out first.
constexpr const char* kFieldChanged = "The field changed \u2014 Lumo didn\u2019t touch it.";

// An empty appName is an ordinary case, so each notice built on this must still read well with
// "the app" in the middle of a sentence.
std::string appOf(const InsertTarget& target) {
  return target.appName.empty() ? "the app" : target.appName;
}

std::string couldntRemove(const InsertTarget& target) {
  return "Couldn\u2019t remove it \u2014 use Ctrl+Z in " + appOf(target) + ".";
}

// An undo whose paste the field took after its focus had left: it landed at the caret
// instead of over the reply, so the reply is still there with something added, and the
// application's own undo may not know of it (a GTK 3 entry has none). The person is told what
// the field holds now and to take out by hand what they don't want.
std::string changedByUndo(const std::string& fieldNow, const InsertTarget& target) {
  // The field's text can be of any length, so it is cut at 80 with an ellipsis before it is
  // quoted; the advice after it has to stay readable.
  return "Lumo didn\u2019t remove it \u2014 your field in " + appOf(target) +
         " changed as Lumo\u2019s paste arrived and now reads \u201c" +
         text::truncate(fieldNow, 80, "\u2026") +
         "\u201d.\nClick into it and delete what you don\u2019t want.";
}

// An undo the typist refused touched nothing: the notice says why, in the operator's words.
std::string undoRefused(const std::string& reason, const InsertTarget& target) {
  // Matched by its beginning, unlike the reasons below, so a reason that goes on after these words
  // gets the same notice. The reason may come from InsertUndo's decision or from the typist, as
  // undone sends both here.
  if (reason.starts_with("the field changed")) return kFieldChanged;
  const std::string app = appOf(target);
  // A reason that no branch below rewrites is shown as it came, so a new refusal still yields a
  // full sentence.
  std::string why = reason;
  // This case and the next return early because their advice differs: the operator has to click
  // into the field first, or Ctrl+Z would act wherever the focus is now.
  if (reason == AccessibilityInserter::undoKeyRefused)
    return "Lumo didn\u2019t remove it \u2014 the focus moved to another field of " + app +
           " as its key arrived; that field got nothing, but check it if it had text "
           "selected.\nClick into your field and use Ctrl+Z.";
  if (reason == AccessibilityInserter::focusLeftField)
    return "Lumo didn\u2019t remove it \u2014 the focus left that field in " + app +
           ".\nClick into it and use Ctrl+Z.";
  // These two reasons are plain strings rather than AccessibilityInserter constants, so the
  // wording here has to match the sender's exactly or the raw reason is shown.
  if (reason == "the window changed" || reason == "focus moved")
    why = app + " is no longer in front";
  else if (reason == "secure field")
    why = "that field is a password field now";
  else if (reason == AccessibilityInserter::fieldUnanswered)
    why = app + " didn\u2019t say in time which field has the focus, so Lumo touched nothing";
  else if (reason == AccessibilityInserter::textUnanswered)
    why = app + " didn\u2019t say in time what the field holds, so Lumo touched nothing";
  return "Lumo didn\u2019t remove it \u2014 " + why + ".\nUse Ctrl+Z in " + app + ".";
}

}  // namespace

std::string ReplyInsertion::copiedInsteadNotice(const std::string& company,
                                                const InsertTarget& target) {
  // The fallback is "that window" and not appOf's "the app", because the sentence points at a
  // place to click into.
  const std::string window = target.appName.empty() ? "that window" : target.appName;
  return "Couldn\u2019t place your reply to " + company + " in " + window +
         " \u2014 copied to clipboard instead.\nClick into the right field and paste, or press "
         "again once it\u2019s focused.";
}

std::string ReplyInsertion::landingNotice(const std::string& company, const InsertTarget& target,
                                          const AccessibilityInserter::Landing& landing,
                                          const std::string& reply, bool undoOffered) {
  using Kind = AccessibilityInserter::Landing::Kind;
  const std::string app = appOf(target);
  // Added only to the endings whose caller also copies the reply. The cut case leaves it out,
  // since insertReply offers an undo there and copies nothing.
  const std::string copied = "\nYour reply is on the clipboard too.";
  switch (landing.kind) {
    // An exact landing needs no warning and falls through to the empty string; insertReply turns
    // it into a landed placement before it would ask for a notice.
    case Kind::exact:
      break;
    case Kind::cut:
      // Both numbers are characters, not bytes: for the reply " Hi Ana, Friday works" of which the
      // field kept " Hi Ana", the notice says 7 of 21. The last words depend on undoOffered, so a
      // caller without an undo card never promises one.
      return "Lumo typed your reply to " + company + " into " + app +
             ", but the field kept only its first " +
             std::to_string(text::characterCount(landing.typed)) + " of " +
             std::to_string(text::characterCount(reply)) +
             " characters (its length limit).\nReview it" + (undoOffered ? ", or undo." : ".");
    case Kind::elsewhere:
      return "Lumo\u2019s keys for your reply to " + company +
             " may have gone into another field of " + app + " \u2014 check it." + copied;
    case Kind::turnedSecure:
      return "The field for your reply to " + company + " in " + app +
             " became a password field as Lumo typed \u2014 the reply may be in it; check it." +
             copied;
    case Kind::unconfirmed:
      return "Lumo couldn\u2019t confirm your reply to " + company + " in " + app +
             " \u2014 the field changed in another way; check it." + copied;
  }
  return "";
}

std::string ReplyInsertion::untypableNotice(const std::string& company) {
  return "Lumo didn\u2019t type your reply to " + company +
         " \u2014 it holds characters no text field can take (a NUL or broken UTF-8).\nNothing "
         "was typed or copied.";
}

void ReplyInsertion::type(DraftingHost& host, const std::string& text, const std::string& space,
                          const InsertTarget& target, std::function<void(Typed)> done) {
  // Checked here as well as in insertReply because other flows call type directly. The callback
  // then runs before type returns, with the default Typed: notTyped, and neither a prior text nor
  // a landing.
  if (!AccessibilityInserter::typable(text)) {
    done(Typed{});
    return;
  }
  // Called here on the caller's thread, while the function it returns runs later on the typist,
  // just ahead of the read. That function may be empty, hence the test before the call.
  auto backInFront = host.refocus(target);
  // Filled on the typist worker, read on the main thread once the step is back.
  auto typed = std::make_shared<Typed>();
  // The field is read right before the keys: once its window has the keyboard back.
  auto before = [&host, typed, target, backInFront = std::move(backInFront)] {
    if (backInFront) backInFront();
    // Kept as a fallback for the undo: insertReply prefers the landing's own prior and uses this
    // one when no landing was reported.
    typed->prior = host.writtenFieldText(target);
    // The result is dropped on purpose. Taking it empties what an earlier insert left, so the take
    // in the after step can only return a landing of this typing.
    host.takeLanding(target);  // nothing from an earlier insert speaks for this one
  };
  auto after = [&host, typed, target] { typed->landing = host.takeLanding(target); };
  // Why a reply was not typed, for the log: the typist's reasons name no text.
  const auto settle = [typed](Placement placement, const std::string& reason) {
    // Only notTyped and waiting are logged; the reason passed along with landed or waiting is
    // ignored, which is why those calls give an empty string.
    if (placement == Placement::notTyped) log("drafting", "the reply was not typed: " + reason);
    if (placement == Placement::waiting)
      log("drafting", "the reply waits for the operator's answer to the desktop's keys prompt");
    typed->placement = placement;
  };
  // Both routes run the same before and after steps and fill the same Typed, so callers need not
  // know which was taken. They differ in which result is set: hand on this route, inserted or
  // error on the other.
  if (host.gateWiringEnabled()) {
    host.performHandOnTypist(
        InserterHand::describe(text, target, space), true, std::move(before), std::move(after),
        [typed, settle, done = std::move(done)](HandOutcome outcome) {
          // Deferred is asked for first because it is neither a success nor a refusal: the caller
          // must wait and run again, not copy the text. A hand that did not land and gives no
          // reason is logged as "not verified".
          if (outcome.is<HandOutcome::Deferred>())
            settle(Placement::waiting, "");
          else if (HandWiring::landed(outcome))
            settle(Placement::landed, "");
          else
            settle(Placement::notTyped, outcome.reason().value_or("not verified"));
          // Moved only after settle has read the reason from it. The next line moves the whole
          // Typed to the caller, so nothing may read the shared one after that.
          typed->hand = std::move(outcome);
          done(std::move(*typed));
        });
    return;
  }
  // Recorded before the typing is queued, so the bypass is on record even when the insert then
  // fails or throws.
  host.logGateBypassed(ActionLane::insert(), space);
  host.typist().run(
      [&host, typed, text, target, before = std::move(before), after = std::move(after)] {
        before();
        // Exceptions become fields of Typed here, because the outcome has to reach the main thread
        // as data and the after step must still run. InsertError is caught ahead of std::exception
        // so that its two extra marks get set.
        try {
          typed->inserted = host.insert(text, target);
        } catch (const InsertError& error) {
          typed->error = error.what();
          typed->insertError = true;
          typed->leftOnClipboard = AccessibilityInserter::leftOnClipboard(error);
        } catch (const std::exception& error) {
          typed->error = error.what();
        }
        // Runs after a caught error too: keys may have gone out before the throw, and only the
        // landing can tell the caller where they left the reply.
        after();
        return true;
      },
      [typed, settle, done = std::move(done)](bool) {
        // Tested first because inserted is empty when the insert threw, and every branch below
        // dereferences it.
        if (typed->error) {
          settle(Placement::notTyped, *typed->error);
        } else if (typed->inserted->as<InsertOutcome::Inserted>()) {
          settle(Placement::landed, "");
        } else if (AccessibilityInserter::waitingForKeys(*typed->inserted)) {
          // Comes ahead of the Blocked branch, so an outcome that means a pending prompt is never
          // reported as a reply that was not typed.
          settle(Placement::waiting, "");
        } else if (const auto* blocked = typed->inserted->as<InsertOutcome::Blocked>()) {
          settle(Placement::notTyped, blocked->reason);
        } else {
          // What remains is read as NoField without a null check, which relies on Inserted, the
          // keys wait and Blocked covering all the other outcomes. A new InsertOutcome alternative
          // needs its own branch above.
          settle(Placement::notTyped, typed->inserted->as<InsertOutcome::NoField>()->reason);
        }
        done(std::move(*typed));
      });
}

void ReplyInsertion::afterKeysAnswer(std::function<void()> again) {
  // The stored function usually captures this, and the answer may come after the object is gone.
  // The weak pointer lets the host keep the function without keeping the object alive; it is then
  // simply not run.
  std::weak_ptr<bool> alive = alive_;
  host_.whenKeysAnswered([alive, again = std::move(again)] {
    if (!alive.expired()) again();
  });
}

void ReplyInsertion::insertReply(const std::string& text, const std::string& space,
                                 const std::string& company,
                                 const std::optional<InsertTarget>& clickTarget,
                                 const std::vector<SuppressGrounding::Flag>& flags,
                                 const std::optional<std::string>& activityID, bool groundingOff,
                                 bool templated) {
  // A template (no model answered) is said to be one, and is no reply written for the
  // operator's records.
  const std::string reply = templated ? "template reply" : "reply";
  // Each part starts with its own line break, so any mix of the three can follow any notice. The
  // order is fixed: template, grounding warning, grounding switched off.
  std::string suffix;
  if (templated)
    suffix +=
        "\nNo model answered: this is Lumo\u2019s fixed template \u2014 make it yours "
        "before you send.";
  if (const auto warning = DraftGrounding::warning(flags)) suffix += "\n" + *warning;
  if (groundingOff) suffix += "\n\u00b7 " + std::string(GroundingGate::disabledNote);
  // A grounding warning or a missing grounding check gives 14 seconds to read the longer text. A
  // template note alone stays at 9.
  const double seconds = (groundingOff || !flags.empty()) ? 14 : 9;
  const HandActivityTarget activityTarget{HandActivityTarget::Kind::space, space, company};
  // Refused before any accessibility call and kept off the clipboard: neither the bus nor
  // a field would carry it whole.
  if (!AccessibilityInserter::typable(text)) {
    // The activity is optional: without an ID only the notice is shown. This holds for every
    // activity update in this function.
    if (activityID)
      host_.activities().failed(*activityID, "didn't type the reply to " + company,
                                AccessibilityInserter::untypable, activityTarget, host_.now());
    host_.showNotice(untypableNotice(company), seconds);
    return;
  }
  // Also from the typing step's result, once it is back on the main thread.
  const auto copied = [host = &host_, text, activityID, reply, company, activityTarget, suffix,
                       seconds](const std::string& notice) {
    // The clipboard gets the bare text and never the suffix, so the warnings reach the operator
    // but not the message being sent. The copy is given clipboardClearSeconds, which is 120.
    host->copyToClipboard(text, clipboardClearSeconds);
    if (activityID)
      host->activities().succeeded(*activityID,
                                   reply + " to " + company + " ready \u2014 copied to clipboard",
                                   activityTarget, host->now());
    host->showNotice(notice + suffix, seconds);
  };

  // The missing target is tested first, as the policy call dereferences it. In both cases no keys
  // are attempted, so the notice presents the copy as the plain result and not as a failed
  // placement.
  if (!clickTarget || host_.insertPolicy().decide(*clickTarget).isBlocked()) {
    copied((templated ? "Lumo filled in a template reply to " + company
                      : "\u2713 Lumo wrote your reply to " + company) +
           " \u2014 copied\nClick into any message field and I\u2019ll type it in directly next "
           "time.");
    return;
  }
  const InsertTarget& target = *clickTarget;
  // The typing result arrives later, when this object may be gone; the callback captures
  // everything else by value for the same reason, as the arguments are only references.
  std::weak_ptr<bool> alive = alive_;
  type(host_, text, space, target,
       [this, alive, text, space, company, clickTarget, flags, activityID, groundingOff, templated,
        reply, suffix, seconds, copied](Typed typed) {
         // Has to come before any member is touched. A flow that ended during the typing gets no
         // notice, copy or card.
         if (alive.expired()) return;
         const InsertTarget& target = *clickTarget;
         const HandActivityTarget activityTarget{HandActivityTarget::Kind::space, space, company};
         using Kind = AccessibilityInserter::Landing::Kind;
         const auto& landing = typed.landing;
         // The landing outranks the placement: when the field was read back holding the whole
         // reply, a hand that reported failure still counts as landed. Without this the reply
         // would be copied as well, and could be pasted a second time.
         if (landing && landing->kind == Kind::exact) typed.placement = Placement::landed;
         switch (typed.placement) {
           case Placement::landed:
             break;
           case Placement::notTyped:
             if (!landing) {
               // No landing means no keys or write are known to have gone out, so the notice may
               // say that the reply could not be placed.
               copied(copiedInsteadNotice(company, target));
             } else if (landing->kind == Kind::cut) {
               // Lumo changed the field: said so, with the undo of exactly what it kept.
               if (activityID)
                 host_.activities().succeeded(
                     *activityID, reply + " to " + company + " cut at the field\u2019s limit",
                     activityTarget, host_.now());
               // The card gets landing->typed and not the full text. If the field kept 7 of 21
               // characters, an undo that looked for all 21 would not match what the field holds.
               presentInsertUndoCard(landingNotice(company, target, *landing, text, true) + suffix,
                                     landing->prior, landing->typed, target, space, company,
                                     seconds);
             } else {
               // The reply may be in some field already, so the notice asks for a check, and the
               // text is copied in case it is not. No undo is offered, as it is not known what
               // would have to be removed.
               copied(landingNotice(company, target, *landing, text, false));
             }
             return;
           case Placement::waiting:
             // Again from the top on the answer: every check, the prior text and the typing.
             afterKeysAnswer([this, text, space, company, clickTarget, flags, activityID,
                              groundingOff, templated] {
               // Passes on the original arguments, including the activity ID, so the second run
               // updates the same activity. It may meet the prompt again and wait again.
               insertReply(text, space, company, clickTarget, flags, activityID, groundingOff,
                           templated);
             });
             return;
         }
         // The field as the typist read it just before its write, when it says.
         const auto prior = landing ? landing->prior : typed.prior;
         // Only a landed reply gets this far: copied, cut and waiting ones have returned above, so
         // none of them counts as a draft insert.
         if (!templated) UsageLedger(workspace_).recordDraftInsert(space, text, text, host_.now());
         const std::string field = target.appName.empty() ? "your message" : target.appName;
         if (activityID)
           host_.activities().succeeded(
               *activityID, reply + " to " + company + " ready \u2014 inserted into " + field,
               activityTarget, host_.now());
         const std::string message =
             (templated ? "Lumo typed a template reply to " : "\u2713 Lumo typed your reply to ") +
             company + " into " + field +
             "\nReview it and send \u2014 nothing left this computer." + suffix;
         // Here the undo covers the full text. The prior may still be missing when neither the
         // landing nor the read before the keys supplied it; InsertUndo::decide receives it that
         // way.
         presentInsertUndoCard(message, prior, text, target, space, company, seconds);
       });
}

void ReplyInsertion::presentInsertUndoCard(const std::string& message,
                                           const std::optional<std::string>& prior,
                                           const std::string& inserted, const InsertTarget& target,
                                           const std::string& space, const std::string& company,
                                           double seconds) {
  std::weak_ptr<bool> alive = alive_;
  // Holds copies, since the card can be clicked long after the references passed in have ended.
  auto onUndo = [this, alive, prior, inserted, target, space, company] {
    if (alive.expired()) return;
    undoInsertedReply(prior, inserted, target, space, company);
  };
  // The message must not be lost with the card: a host that returns false from showUndoCard gets
  // the same text as a plain notice, without an undo.
  if (!host_.showUndoCard(message, seconds, std::move(onUndo))) host_.showNotice(message, seconds);
}

void ReplyInsertion::undoInsertedReply(const std::optional<std::string>& prior,
                                       const std::string& inserted, const InsertTarget& target,
                                       const std::string& space, const std::string& company) {
  // The ID is made and the activity begun here, not in undo, because undo can run twice when the
  // keys prompt interferes. Both runs then report on one activity.
  const std::string id = draftingActivityId(host_, "undo-insert-", space);
  const HandActivityTarget activityTarget{HandActivityTarget::Kind::space, space, company};
  host_.activities().began(id, "removing what Lumo typed for " + company + "\u2026", activityTarget,
                           std::nullopt, host_.now());
  undo(id, prior, inserted, target, space, company);
}

void ReplyInsertion::undo(const std::string& id, const std::optional<std::string>& prior,
                          const std::string& inserted, const InsertTarget& target,
                          const std::string& space, const std::string& company) {
  auto backInFront = host_.refocus(target);
  // The read, the decision and the restore on the typist worker; the notices back here.
  struct Step {
    // Empty when the field could not be read; decide is given that as it is, and only the restore
    // call replaces it with an empty string.
    std::optional<std::string> current;
    InsertUndo::Decision decision;
    // Stays empty after a refusal, when no restore is tried, and also when the host returns no
    // outcome. undone tells the two apart by looking at the decision first.
    std::optional<AccessibilityInserter::RestoreOutcome> outcome;
  };
  std::weak_ptr<bool> alive = alive_;
  host_.typist().run(
      [host = &host_, prior, inserted, target, backInFront = std::move(backInFront)] {
        if (backInFront) backInFront();
        // The field the reply went into, wherever the window moved its focus since.
        Step step{host->writtenFieldText(target), {}, std::nullopt};
        // Decides from the field as it is now, not as it was after typing. With prior "Dear Ana,"
        // and inserted " Hi Ana", a field reading "Dear Ana, Hi Ana" is restored to "Dear Ana,",
        // while one where the operator added " thanks" is refused and left alone.
        step.decision = InsertUndo::decide(prior, inserted, step.current);
        if (const auto* restore = std::get_if<InsertUndo::Decision::Restore>(&step.decision.value))
          step.outcome = host->restoreField(restore->to, step.current.value_or(""), target);
        return step;
      },
      [this, alive, id, prior, inserted, target, space, company](Step step) {
        if (!alive.expired())
          undone(id, prior, inserted, target, space, company, step.decision, step.outcome);
      });
}

void ReplyInsertion::undone(const std::string& id, const std::optional<std::string>& prior,
                            const std::string& inserted, const InsertTarget& target,
                            const std::string& space, const std::string& company,
                            const InsertUndo::Decision& decision,
                            const std::optional<AccessibilityInserter::RestoreOutcome>& outcome) {
  const HandActivityTarget activityTarget{HandActivityTarget::Kind::space, space, company};
  auto& feed = host_.activities();
  // The feed keeps two phrases apart: "didn't undo" for a refusal and "couldn't undo" for an
  // attempt that failed or had no means to act.
  const auto refused = [&](const std::string& reason) {
    feed.failed(id, "didn't undo the insert for " + company, reason, activityTarget, host_.now());
    host_.showNotice(undoRefused(reason, target), 6);
  };
  const auto failed = [&](const std::string& reason,
                          const std::optional<std::string>& fieldNow = std::nullopt) {
    feed.failed(id, "couldn't undo the insert for " + company, reason, activityTarget, host_.now());
    // Known field text wins over the reason: when the typist says what the field holds now, the
    // operator reads that, and none of the reason checks below apply.
    if (fieldNow) {
      host_.showNotice(changedByUndo(*fieldNow, target), 6);
      return;
    }
    // Sent, but never read back: it may have gone, and Ctrl+Z on top would undo more.
    if (reason == AccessibilityInserter::undoUnconfirmed) {
      host_.showNotice("Lumo couldn\u2019t confirm it was removed \u2014 " + appOf(target) +
                           " didn\u2019t say in time what your field holds.\nCheck it before "
                           "using Ctrl+Z.",
                       6);
      return;
    }
    host_.showNotice(reason == AccessibilityInserter::undoMayBeElsewhere
                         ? "Lumo didn\u2019t remove it \u2014 its key may have gone into another "
                           "field of " +
                               appOf(target) +
                               "; check it.\nThen use Ctrl+Z in the field you pointed at."
                         : couldntRemove(target),
                     6);
  };
  // Must precede the test for an empty outcome, because a refusal leaves the outcome empty too and
  // would otherwise be reported as a missing writer.
  if (const auto* refuse = std::get_if<InsertUndo::Decision::Refuse>(&decision.value)) {
    refused(refuse->reason);
    return;
  }
  if (!outcome) {
    failed("no AX writer available");
    return;
  }
  // Settled before the outcome's own kinds are examined, so a pending prompt neither fails the
  // activity nor shows a notice; the activity stays begun until the second run ends it.
  if (AccessibilityInserter::waitingForKeys(*outcome)) {
    log("drafting", "the undo waits for the operator's answer to the desktop's keys prompt");
    afterKeysAnswer([this, id, prior, inserted, target, space, company] {
      // Goes back to undo and not to undone, so the field is read and judged afresh. Anything the
      // operator typed while the prompt was open is then seen and respected.
      undo(id, prior, inserted, target, space, company);
    });
    return;
  }
  using R = AccessibilityInserter::RestoreOutcome;
  if (const auto* r = std::get_if<R::Refused>(&outcome->value)) {
    // No key could be sent (the operator said no to the keys prompt): the field is as the
    // reply left it, and only the operator can take it out.
    if (r->reason == AccessibilityInserter::noKeyPath)
      failed(r->reason);
    else
      refused(r->reason);
  } else if (const auto* f = std::get_if<R::Failed>(&outcome->value)) {
    // Passes fieldNow along even when it is empty; failed then chooses the notice by the reason.
    failed(f->reason, f->fieldNow);
  } else {
    feed.succeeded(id, "removed what Lumo typed for " + company, activityTarget, host_.now());
    host_.showNotice("Removed \u2014 the field is back how it was.", 6);
  }
}

}  // namespace lumo
