/*
 * Describes, carries out and proves the removal of one duplicated row. describe packs label,
 * amount and section count into a single delete step, which write and verify later read back from
 * the script. snapshot has to run before write, because verify compares its row signatures with a
 * fresh reading of the sheet.
 */
#include "kit/catch/SheetWriterHand.hpp"

#include <algorithm>

namespace lumo {
namespace {

// Only the first step is looked at; an empty script gives null, which write turns into an error
// and verify into false.
const ActionStep::DeleteRow* deleteStep(const ActionScript& script) {
  return script.steps.empty() ? nullptr : script.steps.front().as<ActionStep::DeleteRow>();
}

}  // namespace

ActionScript SheetWriterHand::describe(const std::string& label, double amount,
                                       std::int64_t sectionCount, const std::string& document,
                                       const std::string& appName, const std::string& bundleID) {
  ActionScript script;
  script.lane = ActionLane::sheetWriter();
  script.tier = ActionTier::t2;
  script.summary = "Remove the duplicated \u201C" + label + "\u201D row (" + amountText(amount) +
                   ") from " + document;
  script.target.appBundleID = bundleID;
  script.target.appName = appName;
  script.target.document = document;
  script.steps = {ActionStep::DeleteRow{label, amount, sectionCount}};
  script.reversible = true;
  return script;
}

HandPreview SheetWriterHand::preview(const ActionScript& script) const {
  return {"Fix the sheet (Ctrl+Z to undo)", script.summary, script.tier, script.reversible};
}

WorldSnapshot SheetWriterHand::snapshot(const ActionScript& script) {
  WorldSnapshot snapshot;
  std::vector<std::string> signatures;
  for (const auto& row : surface_->rows()) signatures.push_back(row.signature());
  snapshot.priorRows = std::move(signatures);
  snapshot.documentTitle = script.target.document;
  return snapshot;
}

void SheetWriterHand::write(const ActionScript& script, const GateApproval&) {
  const auto* step = deleteStep(script);
  if (!step) throw SheetWriteError();
  if (!surface_->deleteDuplicate(step->label, step->amount, step->sectionCount))
    throw HandRefusal("sheet fix declined (document changed / row not found)");
}

bool SheetWriterHand::verify(const ActionScript& script, const WorldSnapshot& before) {
  const auto* step = deleteStep(script);
  if (!step) return false;
  const std::string target = SheetRow{step->label, step->amount}.signature();
  // A snapshot without rows counts as an empty sheet, so the check fails instead of passing
  // unproved.
  const auto prior = before.priorRows.value_or(std::vector<std::string>{});
  const auto was = std::count(prior.begin(), prior.end(), target);
  std::int64_t now = 0;
  for (const auto& row : surface_->rows()) now += row.signature() == target ? 1 : 0;
  // Two copies before and one now pass. One before and none now fail on the second condition,
  // which also stops a sheet that reads back empty from passing as a successful delete.
  return was == now + 1 && was > 1;
}

}  // namespace lumo
