#include "kit/hands/ExecutorHand.hpp"

#include <algorithm>

#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/hands/RunbookSafety.hpp"

namespace lumo {

namespace {

using Entry = ActionLedgerEntry;

// The one key a runbook restores.
constexpr const char* kRestorableKey = "user.email";

ActionStep shellStep(const PlannedShellStep& step) {
  return ActionStep::RunShell{step.argv, step.cwd, false};
}

ActionTier commandTier(const std::vector<std::string>& argv, const std::string& cwd) {
  return ActionGate::stepFloor(ActionStep{ActionStep::RunShell{argv, cwd, false}});
}

// The snapshot and read-back commands run under the step's approval, so they are rated
// by the same rule as the command itself.
ActionTier stepTier(const PlannedShellStep& step) {
  ActionTier tier = ActionGate::stepFloor(shellStep(step));
  for (const auto& extra : {step.snapshotArgv, step.verifyArgv}) {
    if (extra) tier = std::max(tier, commandTier(*extra, step.cwd));
  }
  return tier;
}

bool stepReversible(const PlannedShellStep& step) {
  return step.inverse.has_value() && stepTier(step) != ActionTier::t3;
}

std::string trimmed(const std::string& s) { return text::trimWhitespace(s); }

std::string firstSix(const std::string& s) { return s.substr(0, 6); }

TimePoint now() { return std::chrono::system_clock::now(); }

}  // namespace

ActionTier ExecutorPreview::tier() const {
  ActionTier top = ActionTier::t0;
  for (const auto& line : lines) top = std::max(top, line.tier);
  return top;
}

bool ExecutorPreview::reversible() const {
  return std::all_of(lines.begin(), lines.end(), [](const Line& l) { return l.reversible; });
}

ExecutorHand::ExecutorHand(std::unique_ptr<ShellRunner> shell, std::unique_ptr<TrustDial> dial)
    : shell_(std::move(shell)), dial_(std::move(dial)) {}

ExecutorPreview ExecutorHand::dryRunPreview(const RunbookPlan& plan) const {
  ExecutorPreview preview{plan.templateID, plan.title, plan.summary, {}};
  for (const auto& step : plan.steps) {
    const ActionTier tier = stepTier(step);
    preview.lines.push_back({text::join(step.argv, " "), step.cwd, step.expectedEffect,
                             step.inverse.has_value() && tier != ActionTier::t3, tier});
  }
  return preview;
}

ActionScript ExecutorHand::script(const PlannedShellStep& step,
                                  const std::optional<std::string>& space,
                                  const std::string& summary) const {
  ActionTarget target;
  target.document = step.cwd;
  target.space = space;
  return {lane(),      stepTier(step), summary, target, {shellStep(step)}, stepReversible(step),
          std::nullopt};
}

std::optional<Entry::Inverse> ExecutorHand::buildInverse(const PlannedShellStep& step,
                                                         const std::string& priorValue) {
  if (!step.inverse) return std::nullopt;
  const std::string& key = step.inverse->gitConfigRestore.key;
  if (priorValue.empty())
    return Entry::Inverse{
        Entry::Inverse::Kind::restoreGitConfig,
        std::vector<std::string>{"git", "-C", step.cwd, "config", "--local", "--unset", key},
        step.cwd, key + " was unset before"};
  return Entry::Inverse{
      Entry::Inverse::Kind::restoreGitConfig,
      std::vector<std::string>{"git", "-C", step.cwd, "config", "--local", key, priorValue},
      step.cwd, "restore " + key + " to " + priorValue};
}

ExecutorRun ExecutorHand::execute(const RunbookPlan& plan, const std::optional<std::string>& space,
                                  ActionGate& gate, const ActionLedger& ledger,
                                  HandActivityCenter* activity, const KillSwitch& killSwitch,
                                  bool userApproved, const std::optional<std::string>& confirmToken,
                                  const std::optional<std::string>& activityID,
                                  const std::optional<std::string>& intoSession) {
  ExecutorRun run;
  run.sessionID = intoSession.value_or(newUuid());
  const std::string id = activityID.value_or("executor-" + firstSix(run.sessionID));
  const int total = static_cast<int>(plan.steps.size());
  const TrustDialLevel dial = dial_->level(space);
  const HandActivityTarget target{HandActivityTarget::Kind::context,
                                  space.value_or(plan.templateID), plan.title};
  const std::string title = text::toLower(plan.title);
  const bool tokenMatches = confirmToken && *confirmToken == ActionGate::t3ConfirmToken;
  auto announce = [&](const std::string& phrase, HandActivity::State state,
                      std::optional<std::string> reason, std::optional<HandActivityStep> step) {
    if (activity) activity->emit({id, phrase, state, std::move(reason), target, step, now()});
  };

  announce("executing " + title + "\u2026", HandActivity::State::began, std::nullopt,
           HandActivityStep{0, total});
  bool paused = false;
  for (int i = 0; i < total; ++i) {
    const PlannedShellStep& step = plan.steps[i];
    if (killSwitch.isPaused()) {
      // The switch may flip back before the reason is read; the run still ends here.
      run.pausedReason = killSwitch.pauseReason();
      paused = run.pausedReason.has_value();
      break;
    }
    announce("executing " + step.expectedEffect + "\u2026", HandActivity::State::began,
             std::nullopt, HandActivityStep{i + 1, total});
    const ActionScript stepScript = script(step, space, step.expectedEffect);
    const bool autoConfirmed = stepScript.reversible && stepScript.tier != ActionTier::t3 &&
                               dial > TrustDialLevel::assist && gate.isGraduated(lane());
    const bool confirmed = autoConfirmed || userApproved;
    const GateDecision decision = gate.authorize(stepScript, confirmed, confirmToken);
    const Entry::Target where{std::nullopt, std::nullopt, std::nullopt,
                              step.cwd,     std::nullopt, std::nullopt};
    const Entry::User user{confirmed, tokenMatches, static_cast<int>(dial)};

    if (!decision.approval()) {
      const Entry refused = ledger.append(Entry::now(
          space, run.sessionID, lane().id, toNumber(stepScript.tier), "runbook.step",
          step.expectedEffect, std::nullopt, where, std::nullopt, std::nullopt,
          Entry::Outcome::blocked, decision.reason(), std::nullopt, user, std::nullopt, now()));
      run.ledgerIDs.push_back(refused.id);
      ++run.needsYou;
      continue;
    }

    // Only "exit 1 with no output" means the key was unset; any other failed snapshot
    // leaves the prior value unknown, and an undo would then destroy a value it never saw.
    std::optional<std::string> prior = std::string();
    if (step.snapshotArgv) {
      const ShellResult snap = shell_->run(*step.snapshotArgv, step.cwd);
      if (snap.ok())
        prior = trimmed(snap.stdout);
      else if (!(snap.exitCode == 1 && trimmed(snap.stdout).empty() &&
                 trimmed(snap.stderr).empty()))
        prior.reset();
    }
    const std::string capturedAt = formatIso(now());
    const auto inverse = prior ? buildInverse(step, *prior) : std::nullopt;

    bool done = false;
    std::optional<std::string> reason;
    // Undo runs its command without the gate, so a change is made only when the command
    // that takes it back passes the same rule (a prior value read from the repository
    // could otherwise smuggle an option or a metacharacter into it).
    const bool undoable = stepScript.tier == ActionTier::t3 || !inverse || !inverse->argv ||
                          !RunbookSafety::isDestructive(*inverse->argv);
    const ShellResult result = undoable ? shell_->run(step.argv, step.cwd) : ShellResult{1, "", ""};
    if (!undoable) {
      reason = "the value before cannot be restored safely";
    } else if (!result.ok()) {
      reason = "exit " + std::to_string(result.exitCode);
    } else if (step.verifyArgv) {
      const ShellResult back = shell_->run(*step.verifyArgv, step.cwd);
      const std::string read = trimmed(back.stdout);
      if (back.ok() && (!step.verifyExpect || read == *step.verifyExpect)) {
        done = true;
        reason = "read back " + read;
      } else {
        reason = "expected " + step.verifyExpect.value_or("?") + ", got " + read;
      }
    } else {
      done = true;
    }

    const Entry::Snapshot snapshot{std::nullopt, std::nullopt, std::nullopt,       std::nullopt,
                                   std::nullopt, std::nullopt, prior.value_or(""), capturedAt};
    const Entry recorded =
        ledger.append(Entry::now(space, run.sessionID, lane().id, toNumber(stepScript.tier),
                                 "runbook.step", step.expectedEffect, std::nullopt, where, snapshot,
                                 done && stepScript.tier != ActionTier::t3 ? inverse : std::nullopt,
                                 done ? Entry::Outcome::done : Entry::Outcome::failed, reason,
                                 Entry::Verify{done, reason}, user, std::nullopt, now()));
    run.ledgerIDs.push_back(recorded.id);
    if (!done) {
      gate.record(HandOutcome::failed(reason.value_or("verify failed")), stepScript.tier, lane());
      run.failed = 1;
      break;
    }
    gate.record(HandOutcome::done(), stepScript.tier, lane());
    ++run.done;
  }

  using State = HandActivity::State;
  if (paused) {
    announce("paused " + title, State::failed,
             *run.pausedReason + " \u2014 " + std::to_string(run.done) + " done, " +
                 std::to_string(total - run.done) + " not started",
             std::nullopt);
  } else if (run.failed > 0) {
    announce("couldn't finish " + title, State::failed, "a step failed \u2014 see the receipt",
             std::nullopt);
  } else if (run.needsYou > 0 || run.done == 0) {
    announce(title + " needs you", State::failed, "a step needs your confirmation", std::nullopt);
  } else {
    announce(title + " \u2014 done", State::succeeded, std::nullopt, std::nullopt);
  }
  return run;
}

namespace {

// The inverse the executor itself would have recorded for this entry, or none. Undo runs
// commands read back from a file, so it runs nothing else.
std::optional<std::vector<std::string>> recordedInverse(const Entry& entry) {
  if (!entry.inverse || !entry.target || !entry.target->path) return std::nullopt;
  const std::string& folder = *entry.target->path;
  PlannedShellStep step;
  step.cwd = folder;
  step.inverse = PlannedShellStep::InverseSpec::restoreGitConfig(kRestorableKey);
  const std::string prior =
      entry.snapshot ? entry.snapshot->priorConfigValue.value_or("") : std::string();
  const auto expected = ExecutorHand::buildInverse(step, prior);
  if (entry.inverse->kind != expected->kind || entry.inverse->argv != expected->argv ||
      entry.inverse->cwd != expected->cwd)
    return std::nullopt;
  return expected->argv;
}

}  // namespace

ExecutorHand::Reversal ExecutorHand::reverse(const Entry& entry, const ActionLedger& ledger) {
  const auto argv = recordedInverse(entry);
  if (!argv) {
    log("hands", "undo refused for entry " + firstSix(entry.id) +
                     ": its inverse is not one the executor records");
    return Reversal::refused;
  }
  if (RunbookSafety::isDestructive(*argv)) {
    log("hands", "undo refused for entry " + firstSix(entry.id) +
                     ": its inverse is not a command the allowlist admits");
    return Reversal::refused;
  }
  const std::string& cwd = *entry.inverse->cwd;
  bool held = false;
  std::string reason;
  const ShellResult result = shell_->run(*argv, cwd);
  if (!result.ok()) {
    reason = "exit " + std::to_string(result.exitCode);
  } else {
    const ShellResult back =
        shell_->run({"git", "-C", cwd, "config", "--local", "--get", kRestorableKey}, cwd);
    const std::string read = trimmed(back.stdout);  // an unset key reads as ""
    const std::string expected =
        entry.snapshot ? entry.snapshot->priorConfigValue.value_or("") : std::string();
    held = read == expected;
    reason =
        held ? std::string("restored ") + kRestorableKey + "=" + (read.empty() ? "(unset)" : read)
             : "restore mismatch";
  }
  ledger.appendUndo(entry, held ? Entry::Outcome::undone : Entry::Outcome::failed,
                    Entry::Verify{held, reason}, reason, now());
  return held ? Reversal::held : Reversal::failed;
}

bool ExecutorHand::undo(const Entry& entry, const ActionLedger& ledger, HandActivityCenter*) {
  if (!entry.inverse || !entry.inverse->argv || !entry.inverse->cwd) return false;
  if (ledger.isUndone(entry)) return true;
  return reverse(entry, ledger) == Reversal::held;
}

ExecutorUndoAll ExecutorHand::undoAll(const std::string& session, const ActionLedger& ledger,
                                      HandActivityCenter*) {
  // An undo entry carries the session of the entry it reverses, so the session's own
  // entries say what is undone already.
  const auto entries = ledger.session(session);
  const auto undone = ActionLedger::undoneIDs(entries);
  ExecutorUndoAll result;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    const Entry& e = *it;
    if (!e.inverse || e.outcome != Entry::Outcome::done || e.undoOf || undone.count(e.id)) continue;
    if (!e.inverse->argv || !e.inverse->cwd || reverse(e, ledger) != Reversal::held) {
      result.failedAt = e.id;
      return result;
    }
    ++result.undone;
  }
  return result;
}

HandPreview ExecutorHand::preview(const ActionScript& s) const {
  return {s.summary, s.target.document.value_or(""), s.tier, s.reversible};
}

void ExecutorHand::write(const ActionScript& s, const GateApproval&) {
  const ActionStep::RunShell* step =
      s.steps.size() == 1 ? s.steps[0].as<ActionStep::RunShell>() : nullptr;
  if (!step || step->dryRun)
    throw HandRefusal("executor.write: expects a single non-dry runShell step");
  const ShellResult result = shell_->run(step->argv, step->cwd);
  if (!result.ok()) throw Error("exit " + std::to_string(result.exitCode));
}

}  // namespace lumo
