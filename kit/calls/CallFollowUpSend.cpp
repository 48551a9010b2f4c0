/*
 * Delivers a follow-up by typing it into the front field, with the clipboard as the fallback.
 * sendCallFollowUp stores the draft, reads the target and picks a path; the typing path announces
 * an activity, hands the text to ReplyInsertion and ends in afterTyping. From there it either
 * offers an undo, waits for the keys prompt and types again, or copies. One activity id runs
 * through the whole typing path, so a retry or a fallback finishes the activity that was begun.
 */
#include "kit/calls/CallFollowUpSend.hpp"

#include "kit/calls/CallCardActions.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/drafting/ReplyInsertion.hpp"

namespace lumo {

bool CallFollowUpSend::callFollowUpCanInsert(const std::optional<InsertTarget>& target,
                                             const OwnApplication& own, const InsertPolicy& policy,
                                             const std::function<bool()>& focusedFieldIsEditable) {
  if (!target) return false;
  // Either match is enough to refuse. A target without a pid is judged by its bundle id alone.
  if (target->appBundleID == own.bundleID || (target->pid && *target->pid == own.pid)) return false;
  if (policy.decide(*target).isBlocked()) return false;
  // An unset callback counts as not editable; calling an empty std::function would throw.
  return focusedFieldIsEditable && focusedFieldIsEditable();
}

bool CallFollowUpSend::canInsertNow(const std::optional<InsertTarget>& target) {
  return callFollowUpCanInsert(target, own_, host_.insertPolicy(), focusedFieldIsEditable_);
}

void CallFollowUpSend::sendCallFollowUp(const std::string& text, const CallArtifact& artifact,
                                        const std::optional<std::string>& startedAt) {
  // Stored before any delivery is tried, so the edited text is kept however typing turns out.
  if (startedAt) CallHistoryStore(workspace_).updateDraft(*startedAt, text);
  const std::string space = artifact.spaceID.value_or("");
  // Read once, so the field that was checked is the same one handed on for typing.
  const auto target = host_.currentInsertTarget();
  if (canInsertNow(target)) {
    typeCallFollowUp(text, *target, space, artifact.spaceDisplay);
    return;
  }
  copy(text, artifact);
}

// Used when typing isn't attempted, and so announces an activity of its own. The fallback in
// afterTyping doesn't go through here because it has an activity already open.
void CallFollowUpSend::copy(const std::string& text, const CallArtifact& artifact) {
  host_.copyToClipboard(text, clipboardClearSeconds);
  CallCardActions::announceCopy(host_.activities(), artifact, host_.now());
  host_.showNotice(CallCardActions::copiedToast(artifact.spaceDisplay), noticeSeconds);
}

void CallFollowUpSend::typeCallFollowUp(const std::string& text, const InsertTarget& target,
                                        const std::string& space, const std::string& company) {
  const std::string id = CallCardActions::sendActivityId(space);
  const std::string app = CallCardActions::applicationLabel(target.appName);
  // Begun here and not in type(), which runs again after the keys prompt and would announce a
  // second start.
  host_.activities().began(id, "typing the follow-up to " + company + " into " + app + "\u2026",
                           CallCardActions::sendTarget(space, company), std::nullopt, host_.now());
  type(id, text, target, space, company);
}

void CallFollowUpSend::type(const std::string& id, const std::string& text,
                            const InsertTarget& target, const std::string& space,
                            const std::string& company) {
  // The callback may run after this object is gone. It therefore tests the weak pointer before
  // touching this, and holds copies of the strings and the target instead of references.
  std::weak_ptr<bool> alive = alive_;
  ReplyInsertion::type(
      host_, text, space, target,
      [this, alive, id, text, target, space, company](ReplyInsertion::Typed typed) {
        if (!alive.expired()) afterTyping(id, text, target, space, company, typed);
      });
}

void CallFollowUpSend::afterTyping(const std::string& id, const std::string& text,
                                   const InsertTarget& target, const std::string& space,
                                   const std::string& company, const ReplyInsertion::Typed& typed) {
  using Kind = AccessibilityInserter::Landing::Kind;
  const std::string app = CallCardActions::applicationLabel(target.appName);
  const auto about = CallCardActions::sendTarget(space, company);
  auto& feed = host_.activities();
  const auto& landing = typed.landing;
  auto placement = typed.placement;
  // An exact landing outranks the reported placement: text seen in the field as intended gets the
  // undo card even if the step said otherwise.
  if (landing && landing->kind == Kind::exact) placement = ReplyInsertion::Placement::landed;
  switch (placement) {
    case ReplyInsertion::Placement::landed:
      feed.succeeded(id,
                     "follow-up to " + company + " typed into " + app + " \u2014 review and send",
                     about, host_.now());
      insertion_.presentInsertUndoCard(CallCardActions::typedUndoMessage(company, target.appName),
                                       landing ? landing->prior : typed.prior, text, target, space,
                                       company, noticeSeconds);
      return;
    case ReplyInsertion::Placement::waiting: {
      // Again from the top on the operator's answer to the desktop's keys prompt.
      std::weak_ptr<bool> alive = alive_;
      // No success or failure is announced yet, so the activity stays open under the same id until
      // the second attempt ends.
      host_.whenKeysAnswered([this, alive, id, text, target, space, company] {
        if (!alive.expired()) type(id, text, target, space, company);
      });
      return;
    }
    case ReplyInsertion::Placement::notTyped:
      break;
  }
  // Lumo changed the field, but it kept only the start: said so, with the undo of that.
  if (landing && landing->kind == Kind::cut) {
    feed.succeeded(id, "follow-up to " + company + " cut at the field\u2019s limit", about,
                   host_.now());
    // The undo is given landing->typed, not the full text, because the field doesn't hold all of
    // it and a search for the whole would not match.
    insertion_.presentInsertUndoCard(
        ReplyInsertion::landingNotice(company, target, *landing, text, true), landing->prior,
        landing->typed, target, space, company, noticeSeconds);
    return;
  }
  // Nothing is lost: the text waits on the clipboard. Keys that went out and did not show
  // in the field are said to have gone where they may have.
  host_.copyToClipboard(text, clipboardClearSeconds);
  // A copy ends the activity as succeeded: the text has still reached the user, by another route.
  feed.succeeded(id, "follow-up to " + company + " copied \u2014 paste it where it goes", about,
                 host_.now());
  host_.showNotice(landing ? ReplyInsertion::landingNotice(company, target, *landing, text, false)
                           : CallCardActions::couldNotTypeToast(company, target.appName),
                   noticeSeconds);
}

}  // namespace lumo
