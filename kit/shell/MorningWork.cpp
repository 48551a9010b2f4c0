/*
 * Carries out the morning's steps and holds the timing rules around them. run pushes the day card
 * if the rule allows, finishes interrupted merges and forgets, takes the backup and then
 * consolidates, gathering the outcomes in one report. finishInterruptedWork turns exceptions into
 * log lines and partial results, while anything thrown by the other steps passes through run to
 * its caller.
 */
#include "kit/shell/MorningWork.hpp"

#include <algorithm>

#include "kit/base/Log.hpp"
#include "kit/extraction/Consolidation.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/perception/Heartbeat.hpp"
#include "kit/privacy/ForgetEngine.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace lumo {

bool MorningWork::shouldPushDayCard(bool blinded, std::size_t pushWorthyNudges,
                                    std::size_t pendingProposals) {
  return !blinded && (pushWorthyNudges > 0 || pendingProposals > 0);
}

std::chrono::milliseconds MorningWork::delayUntilNextMorning(TimePoint now) {
  const TimePoint target = Heartbeat::nextMorning(now, hour, minute);
  const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(target - now);
  // A target only 400 ms away gives 1000 ms, as would one already passed.
  return std::max(delay, minimumDelay);
}

std::chrono::milliseconds MorningWork::firstCardDelay(bool workspaceExisted) {
  return std::chrono::seconds(workspaceExisted ? 4 : 14);
}

MorningWork::Report MorningWork::run(const Workspace& workspace, TimePoint now, bool blinded,
                                     std::size_t pushWorthyNudges, std::size_t pendingProposals,
                                     const std::function<void()>& push) {
  Report report;
  // An empty push function counts as no push: calling it would throw, and the report must not
  // claim a card.
  if (shouldPushDayCard(blinded, pushWorthyNudges, pendingProposals) && push) {
    push();
    report.pushed = true;
  }
  // Taken from the passed time, not the clock, so the backup and the check after it use one day
  // key even if the work runs past midnight.
  const std::string today = localDayKey(now);
  // A merge or forget killed part-way is finished before the backup, so no backup keeps
  // its records in both spaces or a forgotten space's.
  report.interrupted = finishInterruptedWork(workspace);
  BrainBackup::run(workspace, today);
  report.backupDay = today;
  // Asked of the workspace afterwards, and only reported: consolidation goes ahead even when this
  // is false.
  report.backupTaken = BrainBackup::taken(workspace, today);
  Consolidation::NoDraftExpiry drafts;
  report.consolidation =
      Consolidation::run(workspace, MemoryStoreFactory::make(workspace), now, std::nullopt, drafts)
          .render();
  return report;
}

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace

std::string MorningWork::Interrupted::notice() const {
  std::string out;
  if (!forgetsFinished.empty()) {
    out = std::string(forgetsFinished.size() == 1 ? "Finished a forget that was"
                                                  : "Finished forgets that were") +
          " cut short\n" + joined(forgetsFinished);
  }
  if (!forgetsPending.empty()) {
    // The line break is needed only when both parts are present, so a notice with pending forgets
    // alone does not start with an empty line.
    if (!out.empty()) out += "\n";
    out += "Still to forget: " + joined(forgetsPending) + " (see the log)";
  }
  return out;
}

MorningWork::Interrupted MorningWork::finishInterruptedWork(const Workspace& workspace) {
  Interrupted done;
  // Declared outside the try so that it survives a failed merge: the forgets are still attempted
  // with it. If making the store itself throws, it stays null and an empty result is returned.
  std::shared_ptr<MemoryStore> store;
  try {
    store = MemoryStoreFactory::make(workspace);
    SpaceMaintenance::finishInterruptedMerge(workspace, *store);
  } catch (const std::exception& e) {
    log("spaces", std::string("the interrupted merge is still unfinished: ") + e.what());
  }
  if (!store) return done;
  try {
    NoDraftPurge drafts;
    // Purging replaces sealed payloads without opening them: no key needed.
    EgressLedger egress(workspace, {});
    // Assigned only when the call returns, so a throw leaves this list empty, even if some forgets
    // were completed before it.
    done.forgetsFinished =
        ForgetEngine::finishInterrupted(workspace, *store, drafts, egress).finished;
  } catch (const std::exception& e) {
    log("privacy", std::string("the interrupted forget is still unfinished: ") + e.what());
  }
  try {
    // Read after the attempt above and in its own try, so it lists what is still marked even when
    // finishing failed.
    done.forgetsPending = ForgetEngine::pending(workspace);
  } catch (const std::exception& e) {
    log("privacy", std::string("pending forgets not read: ") + e.what());
  }
  return done;
}

}  // namespace lumo
