/*
 * Carries out what the operator chooses on a brief item: act on it, open its context, show its
 * evidence or resolve it. An item is turned into signals, the router picks an action from them,
 * and the work goes to a drafting flow or to the host. Opening context falls back to showing
 * evidence when there is nothing to open or opening fails, so the operator still gets a response.
 * Resolving is separate: it writes to the ledger and drops the space's cached draft.
 */
#include "kit/drafting/BriefActions.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/drafting/CalendarHold.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/drafting/FollowUpFlow.hpp"
#include "kit/drafting/ScaffoldStaging.hpp"
#include "kit/hands/RunbookLibrary.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {

// Names only enrich the signals, so an unusable space name or a failed load gives an empty list
// and the action goes on. The name is checked before the store is asked to load it.
std::vector<std::string> BriefActions::people(const std::string& space) const {
  if (!isSafePathComponent(space)) return {};
  try {
    const auto signals = SignalsStore(workspace_).load(space);
    return signals ? signals->people : std::vector<std::string>{};
  } catch (const std::exception&) {
    return {};
  }
}

ObligationSignals BriefActions::obligationSignals(const BriefItem& item) const {
  ObligationSignals s;
  s.description = item.description;
  s.direction = "i_owe";
  s.people = people(item.space);
  s.spaceDisplay = item.company;
  if (item.citation) {
    s.citationApp = item.citation->app;
    s.citationBundleID = item.citation->bundleID;
    s.citationTitle = item.citation->windowTitle;
  }
  return s;
}

void BriefActions::actOnBrief(const BriefItem& item) {
  if (host_.blinded()) return;
  const auto cta = ObligationRouter::route(obligationSignals(item), item.space, true);
  if (cta.kind == ObligationKind::doOnComputer || cta.kind == ObligationKind::selfTask) {
    // A matching runbook wins over the routed action, and it is presented as a dry run. Without a
    // match the switch below decides as usual.
    if (auto plan = RunbookLibrary::match(obligationSignals(item))) {
      host_.presentExecutorDryRun(item, *plan);
      return;
    }
  }
  switch (cta.action.kind) {
    case ObligationAction::Case::draftReply:
      // A flow that was not supplied makes this action do nothing; the scaffold and hold routes
      // behave the same way.
      if (routes_.followUp) routes_.followUp->draftFollowUp(item);
      return;
    case ObligationAction::Case::openContext:
      openObligationContext(item);
      return;
    case ObligationAction::Case::startWithScaffold:
      if (routes_.scaffold) routes_.scaffold->startArtifactScaffold(item);
      return;
    case ObligationAction::Case::blockTime:
      if (routes_.hold) routes_.hold->blockTime(item);
      return;
    case ObligationAction::Case::showEvidence:
      showObligationEvidence(item);
      return;
  }
}

void BriefActions::showObligationEvidence(const BriefItem& item) {
  if (host_.openEvidenceOnDayCard(item.space, item.description)) return;
  // Set before the day is presented, so the jump is already waiting when that view opens.
  host_.setPendingEvidenceJump(item.space, item.description);
  host_.presentDay(90, std::make_pair(item.space, item.description), true);
}

void BriefActions::openObligationContext(const BriefItem& item) {
  const auto plan = OpenContextPlan::plan(item.lastContext, item.citation, item.description);
  if (!plan.isActionable()) {
    showObligationEvidence(item);
    return;
  }
  // The same id ties the start to its outcome. Each path after `began` reports either success or
  // failure, so an activity is not left open.
  const std::string id = draftingActivityId(host_, "context-", item.space);
  const HandActivityTarget target{HandActivityTarget::Kind::context, item.space, item.company};
  auto& feed = host_.activities();
  feed.began(id, "opening where you left off with " + item.company + " in the background\u2026",
             target, std::nullopt, host_.now());
  if (const auto label = openContextTarget(plan)) {
    feed.succeeded(id, "opened " + *label + " for " + item.company, target, host_.now());
    std::string notice = "Opened " + *label;
    if (plan.showEvidence && item.citation) notice += " \u00b7 evidence on the row chip";
    host_.showNotice(notice, 7);
    return;
  }
  feed.failed(id, "couldn't open where you left off with " + item.company,
              "the app/file Lumo expected wasn't there for " + item.company, target, host_.now());
  showObligationEvidence(item);
}

bool BriefActions::isSafeToOpen(const std::string& path) {
  // `stat` takes a C string and would stop at an embedded null, judging a shorter path than the
  // one given.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;  // follows links; a dangling one fails
  if (!S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return false;
  std::error_code ec;
  // Both names are tested: a link "notes.txt" that leads to "run.desktop" is refused by its
  // target, and a link "x.desktop" to a text file by its own name. If resolving fails, the given
  // path stands in.
  const auto resolved = std::filesystem::canonical(path, ec);
  const std::string name =
      text::toLower((ec ? std::filesystem::path(path) : resolved).filename().string());
  return !text::endsWith(name, ".desktop") && !text::endsWith(text::toLower(path), ".desktop");
}

// Tries the file first and the app second, and returns a label for the notice. An app without a
// name is labelled by its bundle ID; nothing opened gives nullopt.
std::optional<std::string> BriefActions::openContextTarget(const OpenContextTarget& plan) {
  if (plan.filePath && isSafeToOpen(*plan.filePath) && host_.openFile(*plan.filePath))
    return std::filesystem::path(*plan.filePath).filename().string();
  if (host_.activateApp(plan.bundleID, plan.appName)) {
    if (plan.appName && !plan.appName->empty()) return *plan.appName;
    return plan.bundleID;
  }
  return std::nullopt;
}

void BriefActions::resolveBrief(const BriefItem& item, CommitmentResolution::Status status,
                                const std::optional<std::string>& until) {
  ResolutionLedger(workspace_)
      .resolve(item.space, item.description, status, until, formatIso(host_.now()));
  host_.setLastCardAction(Resolutions::key(item.space, item.description));
  // The cache is keyed by space, so this drops the entry for the whole space, not just for this
  // item.
  host_.draftCache().erase(item.space);
}

}  // namespace lumo
