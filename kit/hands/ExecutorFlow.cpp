/*
 * Takes an approved runbook plan from its dry-run card through the run to a replay, from which
 * steps can be undone or retried. Work that waits on git goes to the task runner when there is one
 * and otherwise runs inline, with the same completion code on both paths. A card leaves its plan
 * and preview in shown_, and a run compares against that pair before it writes anything. running_
 * keeps runs and undos from overlapping on the ledger, and worker callbacks check alive_ before
 * they touch the flow. A finished run sets retryContext_, which decides whether its replay offers
 * a retry.
 */
#include "kit/hands/ExecutorFlow.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {

namespace {

constexpr const char* kJustNow = "just now";

// A shorter id comes back whole. "a1b2c3d4" gives "a1b2c3", so its undo is announced under the id
// "undo-a1b2c3".
std::string firstSix(const std::string& s) { return s.substr(0, 6); }

// The tail of a recorded gate decision, such as "done=3 failed=1 needsYou=0".
std::string counts(const ExecutorRun& run) {
  return "done=" + std::to_string(run.done) + " failed=" + std::to_string(run.failed) +
         " needsYou=" + std::to_string(run.needsYou);
}

TimePoint now() { return std::chrono::system_clock::now(); }

}  // namespace

ExecutorFlow::ExecutorFlow(Parts parts) : parts_(std::move(parts)) {}

// The switch holds a copy of the callback and not the flow, so a run on the worker can ask it
// without touching this object. It asks afresh at each call, and an unset callback counts as not
// blinded.
KillSwitch ExecutorFlow::killSwitch() const {
  auto blinded = parts_.blinded;
  return KillSwitch{[blinded] { return blinded && blinded(); }, [] { return false; }};
}

// Remembers the plan together with the preview the operator sees: execute later treats that pair
// as what was approved.
void ExecutorFlow::presentDryRun(const std::optional<std::string>&, const std::string& company,
                                 const RunbookPlan& plan) {
  // Plan and company are held by value because the worker's answer can come after this call has
  // returned.
  const auto show = [this, plan, company](const ExecutorPreview& preview) {
    shown_ = std::make_pair(plan, preview);
    parts_.surfaces.showDryRun(preview, company);
  };
  if (!parts_.tasks) {
    show(parts_.hand.dryRunPreview(plan));
    return;
  }
  // Each line asks git which file it writes: a repository whose configuration hangs must
  // not hold the tray meanwhile.
  std::weak_ptr<bool> alive = alive_;
  parts_.tasks->run([&hand = parts_.hand, plan] { return hand.dryRunPreview(plan); },
                    [alive, show](ExecutorPreview preview) {
                      // show uses the flow, which is gone once alive has expired.
                      if (!alive.expired()) show(preview);
                    });
}

// Answers true when there is nothing to redo: no card for this plan, or a card that still matches.
// Otherwise it reports the change and puts up a fresh card.
bool ExecutorFlow::stillAsShown(const std::optional<std::string>& space, const std::string& company,
                                const RunbookPlan& plan, const ExecutorPreview& current) {
  // Another plan's card may have gone up while the worker was checking this one; that card is then
  // left alone.
  if (!shown_ || !(shown_->first == plan)) return true;
  if (current == shown_->second) return true;
  log("hands", "the repository changed since its dry-run card; nothing ran, a new card is up");
  parts_.activity.emit({"executor-changed", "didn't run " + text::toLower(plan.title),
                        HandActivity::State::failed,
                        std::string("what the card named changed — check the new card"),
                        HandActivityTarget{HandActivityTarget::Kind::context,
                                           space.value_or(plan.templateID), plan.title},
                        std::nullopt, now()});
  // The next approval is compared with this preview. Keeping the old one would find the same
  // difference each time, and the plan could not run.
  shown_->second = current;
  parts_.surfaces.showDryRun(current, company);
  return false;
}

// With recheck, the plan must still match its card before anything runs. At the end either
// `changed` or `then` is called, not both. Neither is called when a run is already under way, the
// worker reports an error or the flow is gone. `named` holds the file expected for each step, in
// step order.
void ExecutorFlow::execute(const RunbookPlan& plan, const std::optional<std::string>& space,
                           const std::optional<std::string>& intoSession, bool recheck,
                           std::function<void(const ExecutorPreview&)> changed,
                           std::function<void(const ExecutorRun&)> then,
                           std::vector<std::optional<std::string>> named) {
  // A request made during a run is dropped, not queued; the operator has to ask again.
  if (running_) {
    log("hands", "a runbook is already running; this one waits for its replay");
    return;
  }
  // What the card named is resolved again (a ".git" re-pointed since would send the write
  // to another repository than the one the operator approved), then the plan runs: every
  // git child off the main thread when there is a worker. The run counts trust on a copy
  // of the gate, which takes only the executor's lane back.
  const bool card = recheck && shown_ && shown_->first == plan;
  // A copy, since shown_ can be replaced by another card while the worker is still comparing.
  const std::optional<ExecutorPreview> shown = card ? std::optional(shown_->second) : std::nullopt;
  // The card's own files take the place of whatever the caller passed, one per line and in the
  // same order.
  if (shown) {
    named.clear();
    for (const auto& line : shown->lines) named.push_back(line.writes);
  }
  // Either changedTo is set and nothing ran, or run and trust are filled in. trust means nothing
  // in the first case.
  struct Result {
    std::optional<ExecutorPreview> changedTo;
    ExecutorRun run;
    LaneGraduation trust;
  };
  // Hand, ledger and feed are held by reference and must outlive the job; the gate and the plan
  // are copies taken now.
  const auto work = [&hand = parts_.hand, &ledger = parts_.ledger, activity = &parts_.activity,
                     kill = killSwitch(), gate = parts_.gate, plan, space, intoSession, shown,
                     named] {
    Result result;
    if (shown) {
      auto current = hand.dryRunPreview(plan);
      // Any difference ends the job before hand.execute, so no step of the plan has been carried
      // out when the new card appears.
      if (!(current == *shown)) {
        result.changedTo = std::move(current);
        return result;
      }
    }
    // A value captured by this lambda is const, and the run needs a gate it can count on, hence
    // the second copy.
    ActionGate counted = gate;
    result.run = hand.execute(plan, space, counted, ledger, activity, kill, /*userApproved=*/true,
                              std::nullopt, std::nullopt, intoSession, named);
    result.trust = counted.graduation(ActionLane::executor());
    return result;
  };
  std::weak_ptr<bool> alive = alive_;
  // Shared by the inline and the worker path. running_ drops before either callback is called, so
  // a callback may itself start a run or an undo.
  const auto done = [this, alive, changed = std::move(changed),
                     then = std::move(then)](Result result) {
    if (alive.expired()) return;
    running_ = false;
    if (result.changedTo) {
      changed(*result.changedTo);
      return;
    }
    // Trust that moved is saved at once, also after a retry, so a restart keeps it.
    if (parts_.gate.graduation(ActionLane::executor()) != result.trust) {
      // The lanes are read now and only the executor's is replaced. Writing back the whole gate
      // copied at the start would lose trust that another lane gained during the run.
      LaneMap lanes = parts_.gate.laneSnapshot();
      lanes[ActionLane::executor()] = result.trust;
      parts_.gate = ActionGate(lanes);
      if (parts_.saveLanes) parts_.saveLanes(parts_.gate.laneSnapshot());
    }
    then(result.run);
  };
  // Without a worker the run and its callback finish before this returns, so running_ is not
  // needed and no progress is announced here.
  if (!parts_.tasks) {
    done(work());
    return;
  }
  // Set before the job is handed over: if the answer came at once, setting it afterwards would
  // leave the flow marked busy for good.
  running_ = true;
  parts_.activity.emit({"executor-run", "running " + text::toLower(plan.title) + "\u2026",
                        HandActivity::State::began, std::nullopt,
                        HandActivityTarget{HandActivityTarget::Kind::context,
                                           space.value_or(plan.templateID), plan.title},
                        std::nullopt, now()});
  parts_.tasks->run(
      work,
      [done, activity = &parts_.activity, plan, space, alive](Result result) {
        // Success here means the plan was carried through, not that each step worked; failed steps
        // are counted in the run and seen in its replay.
        if (!alive.expired())
          activity->emit(
              {"executor-run", "ran " + text::toLower(plan.title),
               result.changedTo ? HandActivity::State::failed : HandActivity::State::succeeded,
               result.changedTo ? std::optional<std::string>("what the card named changed")
                                : std::nullopt,
               HandActivityTarget{HandActivityTarget::Kind::context,
                                  space.value_or(plan.templateID), plan.title},
               std::nullopt, now()});
        // Last, because the result is moved away here and the announcement above still reads
        // changedTo.
        done(std::move(result));
      },
      [this, alive](const std::string& error) {
        if (alive.expired()) return;
        // Without this a failed job would block every later run and undo.
        running_ = false;
        log("hands", "the runbook's run failed: " + error);
      });
}

// Called once a run or a retry is through. A run stopped because its card had changed leaves no
// event.
void ExecutorFlow::record(const std::optional<std::string>& space, const std::string& detail) {
  UsageLedger(parts_.workspace)
      .recordEvent("gate_decision", space, detail, std::nullopt, std::nullopt, now());
}

void ExecutorFlow::runPlan(const std::optional<std::string>& space, const std::string& company,
                           const RunbookPlan& plan) {
  // No session is passed in, so this run is not added to an earlier one, and the recheck against
  // the card is on.
  execute(
      plan, space, std::nullopt, true,
      [this, space, company, plan](const ExecutorPreview& current) {
        stillAsShown(space, company, plan, current);
      },
      [this, space, company, plan](const ExecutorRun& run) {
        record(space, "lane=executor template=" + plan.templateID + " " + counts(run));
        // Must come before presentReplay, which offers a retry only when this context names the
        // session it shows.
        retryContext_ = ExecutorRetryContext{run.sessionID, space, plan};
        const bool takeover = parts_.surfaces.admitFinishedSession();
        if (takeover)
          log("takeover", "FINISHED SESSION \u2014 centered replay, tethers to the L on dismiss");
        presentReplay(run.sessionID, company, kJustNow, takeover);
      });
}

// Reads the session from the ledger each time, so a replay shown again after an undo or a retry
// reflects the new entries.
void ExecutorFlow::presentReplay(const std::string& sessionID,
                                 const std::optional<std::string>& spaceDisplay,
                                 const std::string& headerDetail, bool viaTakeover) {
  const auto entries = parts_.ledger.session(sessionID);
  // Only one context is kept: after a second plan has run, the first session's replay no longer
  // offers a retry.
  const bool retryAvailable = retryContext_ && retryContext_->sessionID == sessionID;
  auto model = ExecutorReplayModel::build(sessionID, entries, ActionLedger::undoneIDs(entries),
                                          std::nullopt, retryAvailable);
  // Remembered so that a redraw goes to the same surface and dismissReplay closes the right one.
  replayInTakeover_ = viaTakeover;
  parts_.surfaces.showReplay({sessionID, spaceDisplay, headerDetail, std::move(model)},
                             viaTakeover);
}

void ExecutorFlow::representReplay(const std::string& sessionID,
                                   const std::optional<std::string>& spaceDisplay) {
  presentReplay(sessionID, spaceDisplay, kJustNow, replayInTakeover_);
}

// The worker path of both undos. The caller has already checked that tasks exists and that nothing
// is running. Result cannot be deduced from the arguments, so callers name it.
template <class Result, class Work, class Done>
void ExecutorFlow::onWorker(Work work, Done done, const std::string& activityID,
                            const std::string& phrase, const HandActivityTarget& target) {
  running_ = true;
  std::weak_ptr<bool> alive = alive_;
  parts_.tasks->run(
      std::move(work),
      [this, alive, done = std::move(done)](Result result) {
        if (alive.expired()) return;
        // Cleared before done, which redraws the replay, so the operator can act on it straight
        // away.
        running_ = false;
        done(std::move(result));
      },
      [this, alive, activityID, phrase, target](const std::string& error) {
        if (alive.expired()) return;
        running_ = false;
        log("hands", phrase + " failed: " + error);
        // Closes the announcement the caller made under the same id, with the worker's error as
        // the detail.
        parts_.activity.emit(
            {activityID, phrase, HandActivity::State::failed, error, target, std::nullopt, now()});
      });
}

// Reverses one step and redraws the replay however that ended. An unknown entry id does nothing.
void ExecutorFlow::undoLedgerEntry(const std::string& entryID, const std::string& sessionID,
                                   const std::optional<std::string>& spaceDisplay) {
  if (running_) return;  // the ledger is the run's (or the undo's) until its replay
  const auto entry = parts_.ledger.entry(entryID);
  if (!entry) return;
  // The executor answers true for an entry reversed earlier too; only a reversal made now
  // is announced.
  if (parts_.ledger.isUndone(*entry)) {
    // The click may come from a replay drawn before the step was undone; redrawing brings it up to
    // date.
    representReplay(sessionID, spaceDisplay);
    return;
  }
  const HandActivityTarget target{HandActivityTarget::Kind::context, entry->spaceID.value_or(""),
                                  spaceDisplay.value_or("")};
  const std::string id = "undo-" + firstSix(entry->id);
  // why is filled in by the hand and is read only when reversed is false.
  struct Undone {
    bool reversed = false;
    std::string why;
  };
  const auto work = [&hand = parts_.hand, &ledger = parts_.ledger, activity = &parts_.activity,
                     entry = *entry] {
    Undone undone;
    undone.reversed = hand.undo(entry, ledger, activity, &undone.why);
    return undone;
  };
  // Holds its own copy of the entry, as the worker's answer arrives after the local one is gone.
  const auto done = [this, entry = *entry, target, id, sessionID, spaceDisplay](Undone undone) {
    if (undone.reversed) {
      parts_.activity.emit({id, "undid " + entry.summary, HandActivity::State::succeeded,
                            std::nullopt, target, std::nullopt, now()});
    } else if (undone.why == ExecutorHand::undoElsewhere) {
      // Said whether or not the feed announced the undo: nothing was written, and why.
      parts_.activity.emit({id, "didn't undo " + entry.summary, HandActivity::State::failed,
                            undone.why, target, std::nullopt, now()});
    } else if (parts_.tasks) {
      // The feed said the undo was under way: it says how it ended.
      parts_.activity.emit({id, "didn't undo " + entry.summary, HandActivity::State::failed,
                            std::string("the undo failed \u2014 the step was left as-is"), target,
                            std::nullopt, now()});
    }
    representReplay(sessionID, spaceDisplay);
  };
  if (!parts_.tasks) {
    done(work());
    return;
  }
  // git waits on the worker, as the run's does; the click returns at once.
  parts_.activity.emit({id, "undoing " + entry->summary + "\u2026", HandActivity::State::began,
                        std::nullopt, target, std::nullopt, now()});
  onWorker<Undone>(work, done, id, "undoing " + entry->summary, target);
}

// Reverses what can still be reversed in one session. A failure partway keeps the undos already
// made and leaves the remaining steps alone.
void ExecutorFlow::undoAllInSession(const std::string& sessionID,
                                    const std::optional<std::string>& spaceDisplay) {
  if (running_) return;
  const HandActivityTarget target{HandActivityTarget::Kind::context, "", spaceDisplay.value_or("")};
  const std::string id = "undoall-" + firstSix(sessionID);
  const auto announce = [this, target, id](const ExecutorUndoAll& result) {
    // With two steps undone and a failure at "a1b2c3d4", the feed reads "undid 2, then stopped"
    // and the detail names entry a1b2c3.
    if (result.failedAt) {
      const std::string why = result.reason == ExecutorHand::undoElsewhere
                                  ? std::string(ExecutorHand::undoElsewhere)
                                  : "an undo failed";
      parts_.activity.emit(
          {id, "undid " + std::to_string(result.undone) + ", then stopped",
           HandActivity::State::failed,
           why + " (entry " + firstSix(*result.failedAt) + ") \u2014 the rest were left as-is",
           target, std::nullopt, now()});
    } else if (result.undone > 0) {
      parts_.activity.emit({id, "undid " + std::to_string(result.undone) + " reversible step(s)",
                            HandActivity::State::succeeded, std::nullopt, target, std::nullopt,
                            now()});
    } else if (parts_.tasks) {
      // Reached when the job found nothing to reverse after all; the feed had already said an undo
      // was under way and needs an ending.
      parts_.activity.emit({id, "nothing left to undo", HandActivity::State::succeeded,
                            std::nullopt, target, std::nullopt, now()});
    }
  };
  const auto work = [&hand = parts_.hand, &ledger = parts_.ledger, activity = &parts_.activity,
                     sessionID] { return hand.undoAll(sessionID, ledger, activity); };
  const auto done = [this, announce, sessionID, spaceDisplay](const ExecutorUndoAll& result) {
    announce(result);
    representReplay(sessionID, spaceDisplay);
  };
  if (!parts_.tasks) {
    done(work());
    return;
  }
  // Nothing to reverse: no work to wait for, and nothing announced.
  const auto entries = parts_.ledger.session(sessionID);
  const auto undone = ActionLedger::undoneIDs(entries);
  // Work remains only if some entry can be undone and has not been. With one step already undone
  // and another that cannot be, the replay is just redrawn.
  if (std::none_of(entries.begin(), entries.end(), [&](const ActionLedgerEntry& e) {
        return e.isUndoable() && !undone.count(e.id);
      })) {
    representReplay(sessionID, spaceDisplay);
    return;
  }
  parts_.activity.emit({id, "undoing this run\u2019s steps\u2026", HandActivity::State::began,
                        std::nullopt, target, std::nullopt, now()});
  onWorker<ExecutorUndoAll>(work, done, id, "undoing this run\u2019s steps", target);
}

// Runs one failed step again as a plan of its own, within the session it failed in. Only the
// session of the last plan run qualifies.
void ExecutorFlow::retryStep(const std::string& entryID, const std::string& sessionID,
                             const std::optional<std::string>& spaceDisplay) {
  if (!retryContext_ || retryContext_->sessionID != sessionID) return;
  const auto entry = parts_.ledger.entry(entryID);
  if (!entry || entry->outcome != ActionLedgerEntry::Outcome::failed) return;
  const auto& steps = retryContext_->plan.steps;
  // A ledger entry is matched to its step by text: the summary must equal the step's expected
  // effect. If two steps share that text, the first is taken.
  auto step = std::find_if(steps.begin(), steps.end(), [&](const PlannedShellStep& s) {
    return s.expectedEffect == entry->summary;
  });
  if (step == steps.end()) return;
  // The callback outlives this call, and retryContext_ may by then describe another run.
  const ExecutorRetryContext context = *retryContext_;
  // The file the card named for this step, while that card is the plan's.
  std::vector<std::optional<std::string>> named;
  // Card lines follow the plan's steps, so the third step has index 2 and takes the file in
  // lines[2]. Under another plan's card, or with fewer lines, no file is named.
  const auto index = static_cast<std::size_t>(step - steps.begin());
  if (shown_ && shown_->first == context.plan && index < shown_->second.lines.size())
    named.push_back(shown_->second.lines[index].writes);
  // This one-step plan is not the plan the card was made for, so execute cannot look up the file
  // itself; that is why it is handed over in named.
  const RunbookPlan single{context.plan.templateID,
                           context.plan.title,
                           step->expectedEffect,
                           context.plan.repoPath,
                           {*step}};
  // With recheck off no preview is compared, so the `changed` callback has nothing to do. Passing
  // the session id lets the replay redrawn below include this attempt.
  execute(
      single, context.space, sessionID, false, [](const ExecutorPreview&) {},
      [this, context, sessionID, spaceDisplay](const ExecutorRun& run) {
        record(context.space,
               "lane=executor template=" + context.plan.templateID + " retry " + counts(run));
        representReplay(sessionID, spaceDisplay);
      },
      std::move(named));
}

// Opens folders and ordinary files that are not meant to be run. An empty or missing path does
// nothing.
void ExecutorFlow::openRow(const std::optional<std::string>& path) {
  if (!path || path->empty()) return;
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return;
  const bool folder = S_ISDIR(st.st_mode);
  // One execute bit is enough to refuse: mode 0644 opens, 0744 does not. Folders are judged apart
  // because they normally carry those bits. The suffix is compared in lower case, so
  // "Notes.DESKTOP" is refused too.
  const bool plainFile = S_ISREG(st.st_mode) && !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) &&
                         !text::endsWith(text::toLower(*path), ".desktop");
  if (folder || plainFile) parts_.surfaces.open(*path);
}

void ExecutorFlow::dismissReplay() {
  if (replayInTakeover_) {
    parts_.surfaces.dismissTakeover();
    // An undo still on the worker redraws its replay when it ends. With the flag cleared, that
    // redraw does not bring the dismissed takeover back.
    replayInTakeover_ = false;
  } else {
    parts_.surfaces.hideIsland();
  }
}

}  // namespace lumo
