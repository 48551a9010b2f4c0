/*
 * Turns a reply and its target into an action script, and carries such a script out through an
 * Inserter and a FieldReadback. describe packs the target into the script and targetOf unpacks it
 * for precheck, snapshot, write and verify, so a target field reaches them only if both copy it.
 * snapshot has to run before write, because verify judges the field against the text kept there.
 * precheck returns its refusal as text, while write throws.
 */
#include "kit/hands/InserterHand.hpp"

#include "kit/base/Text.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/InsertVerify.hpp"

namespace lumo {

InserterHand::InserterHand(std::shared_ptr<Inserter> inserter,
                           std::shared_ptr<FieldReadback> readback, InsertPolicy policy)
    : inserter_(std::move(inserter)), readback_(std::move(readback)), policy_(std::move(policy)) {}

ActionScript InserterHand::describe(const std::string& text, const InsertTarget& target,
                                    const std::optional<std::string>& space) {
  const auto chars = static_cast<std::int64_t>(text::characterCount(text));
  ActionScript script;
  script.lane = ActionLane::insert();
  script.tier = ActionTier::t1;
  script.summary = "Insert " + std::to_string(chars) + " chars into " +
                   (target.appName.empty() ? target.appBundleID : target.appName);
  script.target.appBundleID = target.appBundleID;
  script.target.appName = target.appName;
  script.target.document = target.windowTitle;
  script.target.space = space;
  script.target.focusedSubrole = target.focusedSubrole;
  script.target.pid = target.pid;
  script.target.window = target.window;
  script.target.element = target.element;
  script.target.caret = target.caret;
  script.steps = {ActionStep::InsertText{chars}};
  script.reversible = true;
  script.payload = text;
  return script;
}

InsertTarget InserterHand::targetOf(const ActionScript& script) {
  InsertTarget target{script.target.appBundleID.value_or(""),
                      script.target.appName.value_or(""),
                      script.target.document,
                      script.target.focusedSubrole,
                      script.target.pid,
                      script.target.window,
                      script.target.element};
  // Set by name because privacy and elementUnanswered come between element and caret in
  // InsertTarget; those two keep their defaults, as the script does not carry them.
  target.caret = script.target.caret;
  return target;
}

HandPreview InserterHand::preview(const ActionScript& script) const {
  const auto& t = script.target;
  const std::string name = t.appName ? *t.appName : t.appBundleID ? *t.appBundleID : "app";
  return {"Insert into " + name, script.summary, script.tier, script.reversible};
}

std::optional<std::string> InserterHand::precheck(const ActionScript& script) const {
  // The field is judged before the text, so an empty reply aimed at a password field is refused as
  // "secure field", not "empty body".
  if (const auto reason = policy_.decide(targetOf(script)).blockedReason()) {
    return "insert refused: " + *reason;
  }
  if (!script.payload || script.payload->empty()) return "insert refused: empty body";
  if (!AccessibilityInserter::typable(*script.payload))
    return "insert refused: " + std::string(AccessibilityInserter::untypable);
  return std::nullopt;
}

WorldSnapshot InserterHand::snapshot(const ActionScript& script) {
  WorldSnapshot snapshot;
  try {
    snapshot.priorText = readback_->read(targetOf(script));
  } catch (...) {
    snapshot.priorText.reset();  // an unreadable field reads as absent
  }
  snapshot.documentTitle = script.target.document;
  return snapshot;
}

void InserterHand::write(const ActionScript& script, const GateApproval&) {
  const InsertOutcome outcome = inserter_->insert(script.payload.value_or(""), targetOf(script));
  if (outcome.as<InsertOutcome::Inserted>()) return;
  // Has to come before the two throws below: between them they take every outcome that is not
  // Inserted, so a deferral placed after them would never be reached.
  if (AccessibilityInserter::waitingForKeys(outcome))
    throw HandDeferral(AccessibilityInserter::keysPending);
  if (const auto* blocked = outcome.as<InsertOutcome::Blocked>()) {
    throw HandRefusal("insert declined: " + blocked->reason);
  }
  // Only NoField is left of the variant's three cases here, so the pointer is not null.
  throw HandRefusal("insert declined: " + outcome.as<InsertOutcome::NoField>()->reason);
}

bool InserterHand::verify(const ActionScript& script, const WorldSnapshot& before) {
  if (!script.payload || script.payload->empty()) return false;
  std::optional<std::string> now;
  try {
    now = readback_->readWritten(targetOf(script));
  } catch (...) {
    return false;
  }
  if (!InsertVerify::pasteLanded(now, *script.payload)) return false;
  // Text that was already there proves nothing by showing now, so the field must also have
  // changed. With "ok" typed into a field holding "ok", "okok" passes and an unchanged "ok" fails.
  // A field that could not be read before counts as not showing it.
  if (!InsertVerify::pasteLanded(before.priorText, *script.payload)) return true;
  // Compared without collapsing white space, so a reply of blanks alone, which pasteLanded finds
  // in any readable field, still passes only if the field changed.
  return text::nfc(*now) != text::nfc(before.priorText.value_or(""));
}

}  // namespace lumo
