#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "kit/base/TaskRunner.hpp"
#include "kit/hands/ActionGate.hpp"
#include "kit/hands/ActionLedger.hpp"
#include "kit/hands/ExecutorHand.hpp"
#include "kit/hands/ExecutorReplayModel.hpp"
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/hands/RunbookPlan.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// What the replay card is built from.
struct ExecutorReplay {
  std::string sessionID;
  std::optional<std::string> spaceDisplay;
  std::string headerDetail;
  ExecutorReplayModel model;
  bool operator==(const ExecutorReplay&) const = default;
};

// Where the executor flow shows things; the app implements it over the island, the
// takeover and the desktop.
class ExecutorSurfaces {
 public:
  virtual ~ExecutorSurfaces() = default;
  // The dry-run card, in the island at rank decision with no time limit. Its Run calls
  // ExecutorFlow::runPlan with the same row and plan; its Cancel hides the island.
  virtual void showDryRun(const ExecutorPreview& preview, const std::string& spaceDisplay) = 0;
  // The replay card. With `viaTakeover`: swapped into the takeover when it is up, otherwise
  // presented in a fresh one (keyboard taken, no recede) whose dismissal calls
  // ExecutorFlow::takeoverDismissed. Without: the island at rank decision, no time limit.
  virtual void showReplay(const ExecutorReplay& replay, bool viaTakeover) = 0;
  virtual void hideIsland() = 0;
  virtual void dismissTakeover() = 0;
  // The takeover policy's verdict on a finished session, at the current uptime.
  virtual bool admitFinishedSession() = 0;
  // Opens an existing file or folder with the desktop's default application.
  virtual void open(const std::string& path) = 0;
};

// The runbook's last run, the only session that can be retried.
struct ExecutorRetryContext {
  std::string sessionID;
  std::optional<std::string> space;
  RunbookPlan plan;
  bool operator==(const ExecutorRetryContext&) const = default;
};

// The decisions around a runbook run from a day-card row: dry run, run, replay, undo,
// undo all, retry, open and dismiss. Decided on the caller's (main) thread; with `tasks` the
// git children of the dry run, the run and the undos run on a worker, the feed says the
// work is under way, and the replay comes back on the caller's thread. One run or undo at
// a time: another asked for meanwhile is ignored. The app only draws what
// the surfaces are handed and forwards the cards' intents here.
class ExecutorFlow {
 public:
  struct Parts {
    Workspace workspace;
    ExecutorHand& hand;
    ActionGate& gate;
    const ActionLedger& ledger;
    HandActivityCenter& activity;
    ExecutorSurfaces& surfaces;
    std::function<void(const LaneMap&)> saveLanes;  // the gate-state store's save
    std::function<bool()> blinded;                  // the operator blinded the assistant
    // Where the dry run's git lookups and the run run, off the main thread; none: on the
    // caller's.
    TaskRunner* tasks = nullptr;
  };

  explicit ExecutorFlow(Parts parts);

  // A day-card row: its space id and its company (the space display shown on cards). The
  // card comes up once git has said what the plan would write (through `tasks`).
  void presentDryRun(const std::optional<std::string>& space, const std::string& company,
                     const RunbookPlan& plan);
  void runPlan(const std::optional<std::string>& space, const std::string& company,
               const RunbookPlan& plan);
  void presentReplay(const std::string& sessionID, const std::optional<std::string>& spaceDisplay,
                     const std::string& headerDetail, bool viaTakeover);
  void undoLedgerEntry(const std::string& entryID, const std::string& sessionID,
                       const std::optional<std::string>& spaceDisplay);
  void undoAllInSession(const std::string& sessionID,
                        const std::optional<std::string>& spaceDisplay);
  void retryStep(const std::string& entryID, const std::string& sessionID,
                 const std::optional<std::string>& spaceDisplay);
  // Opens a folder, or a regular file that is neither executable nor a .desktop entry
  // (the desktop's opener would run those); anything else does nothing.
  void openRow(const std::optional<std::string>& path);
  void dismissReplay();
  void takeoverDismissed() { replayInTakeover_ = false; }

  // Pauses a run while the operator has blinded the assistant.
  KillSwitch killSwitch() const;
  bool replayInTakeover() const { return replayInTakeover_; }
  const std::optional<ExecutorRetryContext>& retryContext() const { return retryContext_; }

 private:
  // Runs the plan (on `tasks` when there is one; one run at a time), its trust saved, then
  // `then` on the caller's thread. With `recheck` and the plan's card up, what the card
  // named is resolved first: when it changed nothing runs and `changed` gets it instead.
  // Each step then writes only the file its card line named (`named` for a retry, whose
  // card may be down), resolved again at its write.
  void execute(const RunbookPlan& plan, const std::optional<std::string>& space,
               const std::optional<std::string>& intoSession, bool recheck,
               std::function<void(const ExecutorPreview&)> changed,
               std::function<void(const ExecutorRun&)> then,
               std::vector<std::optional<std::string>> named = {});
  // Runs `work` on `tasks` as the one piece of git work under way (a run or an undo meanwhile
  // is ignored), then `done` with its result on the caller's thread; a throw ends the
  // feed's `activityID` as failed.
  template <class Result, class Work, class Done>
  void onWorker(Work work, Done done, const std::string& activityID, const std::string& phrase,
                const HandActivityTarget& target);
  void record(const std::optional<std::string>& space, const std::string& detail);
  void representReplay(const std::string& sessionID,
                       const std::optional<std::string>& spaceDisplay);

  // False, with a new dry-run card up, when what the card for `plan` named (its config
  // file) resolves otherwise now (`current`).
  bool stillAsShown(const std::optional<std::string>& space, const std::string& company,
                    const RunbookPlan& plan, const ExecutorPreview& current);

  Parts parts_;
  bool replayInTakeover_ = false;
  // The plan whose dry-run card is up, and what that card showed.
  std::optional<std::pair<RunbookPlan, ExecutorPreview>> shown_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // background work holds it weakly
  std::optional<ExecutorRetryContext> retryContext_;
  bool running_ = false;  // a run or an undo is on the worker: the ledger is not final yet
};

}  // namespace lumo
