/*
 * Runs one fix against a live sheet and turns its result into activity events and an undo record.
 * One surface, bound to the front document and to an undo title, serves both routes, the gated
 * hand and the direct call. Afterwards that surface is asked which grid it deleted from, and its
 * answer, not the success flag, decides whether a record is kept. The undo later hands the
 * record's front, url, title and undo title back to the bridge.
 */
#include "kit/catch/SheetFix.hpp"

#include "kit/base/Text.hpp"
#include "kit/catch/BridgeSheetSurface.hpp"
#include "kit/catch/SheetFixPlan.hpp"
#include "kit/catch/SheetWriterHand.hpp"

namespace lumo {

SheetFix::Result SheetFix::perform(const CatchFix& fix, GatedHands& hands,
                                   HandActivityCenter& activity,
                                   std::shared_ptr<SheetBridge> bridge, const Clock& clock,
                                   const std::function<std::string()>& newId) {
  // Drawn once: the activity id and the undo title both carry its first six characters, and the
  // closing event must use the id that `began` used.
  const std::string uuid = newId();
  const std::string id = "sheetfix-" + fix.bundleID + "-" + text::prefix(uuid, 6);
  const HandActivityTarget target{HandActivityTarget::Kind::catchSheet, fix.bundleID, fix.appName};
  activity.began(id, "fixing the double-count in " + fix.appName + " in the background\u2026",
                 target, std::nullopt, clock.now());

  const SheetFront front{fix.bundleID, fix.pid};
  auto surface = std::make_shared<BridgeSheetSurface>(std::move(bridge), front, fix.documentTitle,
                                                      SheetFixPlan::undoTitle(fix.label, uuid));
  bool ok = false;
  if (hands.gateWiringEnabled()) {
    // The hand wraps this run's surface, so each gated run registers its own; `surface` stays
    // shared for `deletedFrom` below.
    hands.registry().registerHand(std::make_shared<SheetWriterHand>(surface));
    const auto script = SheetWriterHand::describe(fix.label, fix.amount, fix.sectionCount,
                                                  fix.documentTitle, fix.appName, fix.bundleID);
    // Only `Done` counts as success; every other outcome is announced as a failure.
    ok = hands.performHand(script, true).is<HandOutcome::Done>();
  } else {
    hands.logGateBypassed(ActionLane::sheetWriter(), std::nullopt);
    ok = surface->deleteDuplicate(fix.label, fix.amount, fix.sectionCount);
  }

  Result result;
  // A delete that landed can be undone even when its read-back failed.
  if (const auto& grid = surface->deletedFrom())
    result.record = Record{front, fix.appName, grid->url, grid->title, surface->undoTitle()};
  if (ok) {
    activity.succeeded(id, "fixed the double-count in " + fix.appName, target, clock.now());
    result.ok = true;
  } else {
    activity.failed(id, "couldn't fix " + fix.appName,
                    "the sheet changed \u2014 Lumo didn't touch " + fix.appName, target,
                    clock.now());
  }
  return result;
}

std::string SheetFix::undoRefusedText(const std::string& appName) {
  return "Couldn\u2019t undo \u2014 the sheet changed since the fix.\nUse Ctrl+Z in " + appName +
         " if you still want the row back.";
}

std::optional<std::string> SheetFix::undo(const Record& record, SheetBridge& bridge) {
  if (bridge.undo(record.front, record.url, record.title, record.undoTitle).ok())
    return std::nullopt;
  return undoRefusedText(record.appName);
}

}  // namespace lumo
