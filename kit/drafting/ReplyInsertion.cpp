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

constexpr const char* kFieldChanged = "The field changed \u2014 Lumo didn\u2019t touch it.";

std::string appOf(const InsertTarget& target) {
  return target.appName.empty() ? "the app" : target.appName;
}

std::string couldntRemove(const InsertTarget& target) {
  return "Couldn\u2019t remove it \u2014 use Ctrl+Z in " + appOf(target) + ".";
}

// An undo the typist refused touched nothing: the notice says why, in the operator's words.
std::string undoRefused(const std::string& reason, const InsertTarget& target) {
  if (reason.starts_with("the field changed")) return kFieldChanged;
  const std::string app = appOf(target);
  std::string why = reason;
  if (reason == AccessibilityInserter::focusLeftField)
    return "Lumo didn\u2019t remove it \u2014 the focus left that field in " + app +
           ".\nClick into it and use Ctrl+Z.";
  if (reason == "the window changed" || reason == "focus moved")
    why = app + " is no longer in front";
  else if (reason == "secure field")
    why = "that field is a password field now";
  return "Lumo didn\u2019t remove it \u2014 " + why + ".\nUse Ctrl+Z in " + app + ".";
}

}  // namespace

std::string ReplyInsertion::copiedInsteadNotice(const std::string& company,
                                                const InsertTarget& target) {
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
  const std::string copied = "\nYour reply is on the clipboard too.";
  switch (landing.kind) {
    case Kind::exact:
      break;
    case Kind::cut:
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

ReplyInsertion::Placement ReplyInsertion::place(const std::string& text, const std::string& space,
                                                const InsertTarget& target) {
  if (!AccessibilityInserter::typable(text)) return Placement::notTyped;
  host_.refocus(target);
  // Why a reply was not typed, for the log: the typist's reasons name no text.
  const auto notTyped = [](const std::string& reason) {
    log("drafting", "the reply was not typed: " + reason);
    return Placement::notTyped;
  };
  const auto waiting = [] {
    log("drafting", "the reply waits for the operator's answer to the desktop's keys prompt");
    return Placement::waiting;
  };
  if (host_.gateWiringEnabled()) {
    const auto script = InserterHand::describe(text, target, space);
    const auto outcome = host_.performHand(script, true);
    if (outcome.is<HandOutcome::Deferred>()) return waiting();
    if (HandWiring::landed(outcome)) return Placement::landed;
    return notTyped(outcome.reason().value_or("not verified"));
  }
  host_.logGateBypassed(ActionLane::insert(), space);
  try {
    const auto outcome = host_.insert(text, target);
    if (outcome.as<InsertOutcome::Inserted>()) return Placement::landed;
    if (AccessibilityInserter::waitingForKeys(outcome)) return waiting();
    if (const auto* blocked = outcome.as<InsertOutcome::Blocked>())
      return notTyped(blocked->reason);
    return notTyped(outcome.as<InsertOutcome::NoField>()->reason);
  } catch (const std::exception& error) {
    return notTyped(error.what());
  }
}

void ReplyInsertion::afterKeysAnswer(std::function<void()> again) {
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
  std::string suffix;
  if (templated)
    suffix +=
        "\nNo model answered: this is Lumo\u2019s fixed template \u2014 make it yours "
        "before you send.";
  if (const auto warning = DraftGrounding::warning(flags)) suffix += "\n" + *warning;
  if (groundingOff) suffix += "\n\u00b7 " + std::string(GroundingGate::disabledNote);
  const double seconds = (groundingOff || !flags.empty()) ? 14 : 9;
  const HandActivityTarget activityTarget{HandActivityTarget::Kind::space, space, company};
  // Refused before any accessibility call and kept off the clipboard: neither the bus nor
  // a field would carry it whole.
  if (!AccessibilityInserter::typable(text)) {
    if (activityID)
      host_.activities().failed(*activityID, "didn't type the reply to " + company,
                                AccessibilityInserter::untypable, activityTarget, host_.now());
    host_.showNotice(untypableNotice(company), seconds);
    return;
  }
  const auto copied = [&](const std::string& notice) {
    host_.copyToClipboard(text, clipboardClearSeconds);
    if (activityID)
      host_.activities().succeeded(*activityID,
                                   reply + " to " + company + " ready \u2014 copied to clipboard",
                                   activityTarget, host_.now());
    host_.showNotice(notice + suffix, seconds);
  };

  if (!clickTarget || host_.insertPolicy().decide(*clickTarget).isBlocked()) {
    copied((templated ? "Lumo filled in a template reply to " + company
                      : "\u2713 Lumo wrote your reply to " + company) +
           " \u2014 copied\nClick into any message field and I\u2019ll type it in directly next "
           "time.");
    return;
  }
  const InsertTarget& target = *clickTarget;
  // The field is read once its window has the keyboard back: while a card of ours holds
  // it there is no field to read, and an empty prior would refuse every undo.
  host_.refocus(target);
  auto prior = host_.writtenFieldText(target);
  host_.takeLanding(target);  // nothing from an earlier insert speaks for this one

  using Kind = AccessibilityInserter::Landing::Kind;
  auto placement = place(text, space, target);
  const auto landing = host_.takeLanding(target);
  if (landing && landing->kind == Kind::exact) placement = Placement::landed;
  switch (placement) {
    case Placement::landed:
      break;
    case Placement::notTyped:
      if (!landing) {
        copied(copiedInsteadNotice(company, target));
      } else if (landing->kind == Kind::cut) {
        // Lumo changed the field: said so, with the undo of exactly what it kept.
        if (activityID)
          host_.activities().succeeded(*activityID,
                                       reply + " to " + company + " cut at the field\u2019s limit",
                                       activityTarget, host_.now());
        presentInsertUndoCard(landingNotice(company, target, *landing, text, true) + suffix,
                              landing->prior, landing->typed, target, space, company, seconds);
      } else {
        copied(landingNotice(company, target, *landing, text, false));
      }
      return;
    case Placement::waiting:
      // Again from the top on the answer: every check, the prior text and the typing.
      afterKeysAnswer([this, text, space, company, clickTarget, flags, activityID, groundingOff,
                       templated] {
        insertReply(text, space, company, clickTarget, flags, activityID, groundingOff, templated);
      });
      return;
  }
  // The field as the typist read it just before its write, when it says.
  if (landing) prior = landing->prior;
  if (!templated) UsageLedger(workspace_).recordDraftInsert(space, text, text, host_.now());
  const std::string field = target.appName.empty() ? "your message" : target.appName;
  if (activityID)
    host_.activities().succeeded(*activityID,
                                 reply + " to " + company + " ready \u2014 inserted into " + field,
                                 activityTarget, host_.now());
  const std::string message =
      (templated ? "Lumo typed a template reply to " : "\u2713 Lumo typed your reply to ") +
      company + " into " + field + "\nReview it and send \u2014 nothing left this computer." +
      suffix;
  presentInsertUndoCard(message, prior, text, target, space, company, seconds);
}

void ReplyInsertion::presentInsertUndoCard(const std::string& message,
                                           const std::optional<std::string>& prior,
                                           const std::string& inserted, const InsertTarget& target,
                                           const std::string& space, const std::string& company,
                                           double seconds) {
  std::weak_ptr<bool> alive = alive_;
  auto onUndo = [this, alive, prior, inserted, target, space, company] {
    if (alive.expired()) return;
    undoInsertedReply(prior, inserted, target, space, company);
  };
  if (!host_.showUndoCard(message, seconds, std::move(onUndo))) host_.showNotice(message, seconds);
}

void ReplyInsertion::undoInsertedReply(const std::optional<std::string>& prior,
                                       const std::string& inserted, const InsertTarget& target,
                                       const std::string& space, const std::string& company) {
  const std::string id = draftingActivityId(host_, "undo-insert-", space);
  const HandActivityTarget activityTarget{HandActivityTarget::Kind::space, space, company};
  host_.activities().began(id, "removing what Lumo typed for " + company + "\u2026", activityTarget,
                           std::nullopt, host_.now());
  undo(id, prior, inserted, target, space, company);
}

void ReplyInsertion::undo(const std::string& id, const std::optional<std::string>& prior,
                          const std::string& inserted, const InsertTarget& target,
                          const std::string& space, const std::string& company) {
  const HandActivityTarget activityTarget{HandActivityTarget::Kind::space, space, company};
  auto& feed = host_.activities();
  host_.refocus(target);
  // The field the reply went into, wherever the window moved its focus since.
  const auto current = host_.writtenFieldText(target);
  const auto decision = InsertUndo::decide(prior, inserted, current);
  const auto refused = [&](const std::string& reason) {
    feed.failed(id, "didn't undo the insert for " + company, reason, activityTarget, host_.now());
    host_.showNotice(undoRefused(reason, target), 6);
  };
  const auto failed = [&](const std::string& reason) {
    feed.failed(id, "couldn't undo the insert for " + company, reason, activityTarget, host_.now());
    host_.showNotice(couldntRemove(target), 6);
  };
  if (const auto* refuse = std::get_if<InsertUndo::Decision::Refuse>(&decision.value)) {
    refused(refuse->reason);
    return;
  }
  const auto& restore = std::get<InsertUndo::Decision::Restore>(decision.value);
  const auto outcome = host_.restoreField(restore.to, current.value_or(""), target);
  if (!outcome) {
    failed("no AX writer available");
    return;
  }
  if (AccessibilityInserter::waitingForKeys(*outcome)) {
    log("drafting", "the undo waits for the operator's answer to the desktop's keys prompt");
    afterKeysAnswer([this, id, prior, inserted, target, space, company] {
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
    failed(f->reason);
  } else {
    feed.succeeded(id, "removed what Lumo typed for " + company, activityTarget, host_.now());
    host_.showNotice("Removed \u2014 the field is back how it was.", 6);
  }
}

}  // namespace lumo
