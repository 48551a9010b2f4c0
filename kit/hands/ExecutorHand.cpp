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

// A value as git prints it: exactly as stored, spaces included, less the one line feed git
// ends it with.
std::string gitValue(std::string out) {
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// "git config --get" of an unset key: exit 1 and nothing said.
bool readsUnset(const ShellResult& result) {
  return result.exitCode == 1 && trimmed(result.stdout).empty() && trimmed(result.stderr).empty();
}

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

namespace {

// A git config step that writes: "git [-C <folder>] config --local <key> <value>" or
// "… --unset <key>".
bool writesGitConfig(const std::vector<std::string>& argv) {
  if (!RunbookSafety::isAllowedGitCommand(argv)) return false;
  const std::size_t config = argv.size() > 1 && argv[1] == "-C" ? 3 : 1;
  return argv.size() == config + 4 && argv[config] == "config" && argv[config + 2] != "--get";
}

// The value a config step writes, when it writes one.
std::optional<std::string> configValue(const std::vector<std::string>& argv) {
  if (!writesGitConfig(argv) || argv[argv.size() - 2] == "--unset") return std::nullopt;
  return argv.back();
}

// Git keeps a value exactly only when it is text on one line: it rewrites a line break on
// reading, and the ledger (JSON) cannot hold bytes that are not UTF-8.
bool storableExactly(const std::string& value) {
  return text::isValidUtf8(value) && value.find_first_of("\n\r") == std::string::npos;
}

}  // namespace

std::optional<std::string> ExecutorHand::configFileWritten(const PlannedShellStep& step) const {
  if (!writesGitConfig(step.argv)) return std::nullopt;
  // The same folder and environment the step itself will run with.
  return configFileOf({step.argv.begin(), step.argv.begin() + (step.argv[1] == "-C" ? 3 : 1)},
                      step.cwd);
}

std::optional<std::string> ExecutorHand::configFileOf(const std::vector<std::string>& gitAndFolder,
                                                      const std::string& cwd) const {
  std::vector<std::string> lookup = gitAndFolder;
  for (const char* word : {"rev-parse", "--path-format=absolute", "--git-path", "config"})
    lookup.emplace_back(word);
  const ShellResult found = shell_->run(lookup, cwd);
  std::string path = found.stdout;
  if (!path.empty() && path.back() == '\n') path.pop_back();
  if (!found.ok() || path.empty() || path.find('\n') != std::string::npos) return std::nullopt;
  return path;
}

ExecutorPreview ExecutorHand::dryRunPreview(const RunbookPlan& plan) const {
  ExecutorPreview preview{plan.templateID, plan.title, plan.summary, {}};
  for (const auto& step : plan.steps) {
    const ActionTier tier = stepTier(step);
    preview.lines.push_back({text::join(step.argv, " "), step.cwd, step.expectedEffect,
                             step.inverse.has_value() && tier != ActionTier::t3, tier,
                             configFileWritten(step)});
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

std::optional<Entry::Inverse> ExecutorHand::buildInverse(
    const PlannedShellStep& step, const std::optional<std::string>& priorValue) {
  if (!step.inverse) return std::nullopt;
  const std::string& key = step.inverse->gitConfigRestore.key;
  if (!priorValue)
    return Entry::Inverse{
        Entry::Inverse::Kind::restoreGitConfig,
        std::vector<std::string>{"git", "-C", step.cwd, "config", "--local", "--unset", key},
        step.cwd, key + " was unset before"};
  return Entry::Inverse{
      Entry::Inverse::Kind::restoreGitConfig,
      std::vector<std::string>{"git", "-C", step.cwd, "config", "--local", key, *priorValue},
      step.cwd, "restore " + key + " to " + *priorValue};
}

ExecutorRun ExecutorHand::execute(const RunbookPlan& plan, const std::optional<std::string>& space,
                                  ActionGate& gate, const ActionLedger& ledger,
                                  HandActivityCenter* activity, const KillSwitch& killSwitch,
                                  bool userApproved, const std::optional<std::string>& confirmToken,
                                  const std::optional<std::string>& activityID,
                                  const std::optional<std::string>& intoSession,
                                  const std::vector<std::optional<std::string>>& named) {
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
    // What the receipt calls the step: a value that is not text would cost the ledger line.
    const std::string effect = text::isValidUtf8(step.expectedEffect)
                                   ? step.expectedEffect
                                   : std::string("set a value git cannot store exactly");
    announce("executing " + effect + "\u2026", HandActivity::State::began, std::nullopt,
             HandActivityStep{i + 1, total});
    const ActionScript stepScript = script(step, space, effect);
    const bool autoConfirmed = stepScript.reversible && stepScript.tier != ActionTier::t3 &&
                               dial > TrustDialLevel::assist && gate.isGraduated(lane());
    const bool confirmed = autoConfirmed || userApproved;
    const GateDecision decision = gate.authorize(stepScript, confirmed, confirmToken);
    // The file a config step writes, as git resolves it now: what its undo must find again.
    const std::optional<std::string> file =
        decision.approval() ? configFileWritten(step) : std::nullopt;
    const Entry::Target where{std::nullopt, std::nullopt, file,
                              step.cwd,     std::nullopt, std::nullopt};
    const Entry::User user{confirmed, tokenMatches, static_cast<int>(dial)};

    if (!decision.approval()) {
      const Entry refused = ledger.append(Entry::now(
          space, run.sessionID, lane().id, toNumber(stepScript.tier), "runbook.step", effect,
          std::nullopt, where, std::nullopt, std::nullopt, Entry::Outcome::blocked,
          decision.reason(), std::nullopt, user, std::nullopt, now()));
      run.ledgerIDs.push_back(refused.id);
      ++run.needsYou;
      continue;
    }

    // The value exactly as stored (an empty value is a value, not an unset key). Only
    // "exit 1 with no output" means the key was unset; any other failed snapshot leaves
    // the prior value unknown, and an undo would then destroy a value it never saw.
    std::optional<std::optional<std::string>> prior{std::in_place, std::nullopt};
    // A prior value read, but not as it is stored: putting back what was read would change it.
    bool priorInexact = false;
    if (step.snapshotArgv) {
      const ShellResult snap = shell_->run(*step.snapshotArgv, step.cwd);
      // Git ends every value it prints with a line feed; no output at all is a value the
      // runner could not hand back as text (not UTF-8).
      if (snap.ok() && snap.stdout.empty())
        priorInexact = true;
      else if (snap.ok())
        prior.emplace(gitValue(snap.stdout));
      else if (!readsUnset(snap))
        prior.reset();
      if (prior && *prior && (*prior)->empty() && step.inverse)
        priorInexact = bareKey(step.cwd, step.inverse->gitConfigRestore.key);
    }
    const std::string capturedAt = formatIso(now());
    const auto inverse = prior ? buildInverse(step, *prior) : std::nullopt;

    bool done = false;
    std::optional<std::string> reason;
    // Undo runs its command without the gate, so a change is made only when the command
    // that takes it back passes the same rule (a prior value read from the repository
    // could otherwise smuggle an option or a metacharacter into it).
    const auto value = configValue(step.argv);
    const bool storable = !value || storableExactly(*value);
    const bool undoable =
        stepScript.tier == ActionTier::t3 ||
        ((!inverse || !inverse->argv || !RunbookSafety::isDestructive(*inverse->argv)) &&
         !(priorInexact && step.inverse));
    // What the card named, and what was snapshotted, is what is written: git resolves the
    // file again right before the write.
    const std::optional<std::string> cardNamed =
        i < static_cast<int>(named.size()) ? named[static_cast<std::size_t>(i)] : std::nullopt;
    const bool namedHere = !cardNamed || file == cardNamed;
    const bool stillHere = namedHere && (!file || configFileWritten(step) == file);
    const bool runs = undoable && storable && stillHere;
    const ShellResult result = runs ? shell_->run(step.argv, step.cwd) : ShellResult{1, "", ""};
    if (!namedHere) {
      reason = notNamedRepository;
    } else if (!stillHere) {
      reason = movedRepository;
    } else if (!storable) {
      reason = "git cannot store this value exactly";
    } else if (!undoable) {
      reason = "the value before cannot be restored safely";
    } else if (!result.ok()) {
      reason = "exit " + std::to_string(result.exitCode);
    } else if (step.verifyArgv) {
      const ShellResult back = shell_->run(*step.verifyArgv, step.cwd);
      const std::string read = gitValue(back.stdout);
      if (back.ok() && (!step.verifyExpect || read == *step.verifyExpect)) {
        done = true;
        reason = "read back " + read;
      } else {
        reason = "expected " + step.verifyExpect.value_or("?") + ", got " + read;
      }
    } else {
      done = true;
    }

    const Entry::Snapshot snapshot{std::nullopt,
                                   std::nullopt,
                                   std::nullopt,
                                   std::nullopt,
                                   std::nullopt,
                                   std::nullopt,
                                   prior && *prior ? **prior : std::string(),
                                   capturedAt};
    // Whatever its read-back says, a command that exited 0 may have changed the key: its
    // undo is kept.
    const bool changed = runs && result.ok();
    const Entry recorded = ledger.append(
        Entry::now(space, run.sessionID, lane().id, toNumber(stepScript.tier), "runbook.step",
                   effect, std::nullopt, where, snapshot,
                   changed && stepScript.tier != ActionTier::t3 ? inverse : std::nullopt,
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

// What an undo puts back: the value, or none for an unset key.
using Restored = std::optional<std::string>;

// The inverse the executor itself would have recorded for this entry, and the value it
// restores, or none. Undo runs commands read back from a file, so it runs nothing else. An
// empty snapshot is either an unset key or an empty value: the recorded command says which.
std::optional<std::pair<std::vector<std::string>, Restored>> recordedInverse(const Entry& entry) {
  if (!entry.inverse || !entry.target || !entry.target->path) return std::nullopt;
  const std::string& folder = *entry.target->path;
  PlannedShellStep step;
  step.cwd = folder;
  step.inverse = PlannedShellStep::InverseSpec::restoreGitConfig(kRestorableKey);
  const std::string prior =
      entry.snapshot ? entry.snapshot->priorConfigValue.value_or("") : std::string();
  std::vector<Restored> candidates = {prior};
  if (prior.empty()) candidates.push_back(std::nullopt);
  for (const auto& value : candidates) {
    const auto expected = ExecutorHand::buildInverse(step, value);
    if (entry.inverse->kind == expected->kind && entry.inverse->argv == expected->argv &&
        entry.inverse->cwd == expected->cwd)
      return std::make_pair(*expected->argv, value);
  }
  return std::nullopt;
}

}  // namespace

// A key written bare ("[user] email" with no "="): it reads as an empty value, but git
// cannot write it back bare, so an undo would leave "" where a boolean true was.
bool ExecutorHand::bareKey(const std::string& cwd, const std::string& key) const {
  const ShellResult typed =
      shell_->run({"git", "-C", cwd, "config", "--local", "--type=bool", "--get", key}, cwd);
  return typed.ok() && gitValue(typed.stdout) == "true";
}

ExecutorHand::Reversal ExecutorHand::reverse(const Entry& entry, const ActionLedger& ledger,
                                             std::string& why) {
  const auto recorded = recordedInverse(entry);
  if (!recorded) {
    log("hands", "undo refused for entry " + firstSix(entry.id) +
                     ": its inverse is not one the executor records");
    return Reversal::refused;
  }
  const auto& [argv, expected] = *recorded;
  if (RunbookSafety::isDestructive(argv)) {
    log("hands", "undo refused for entry " + firstSix(entry.id) +
                     ": its inverse is not a command the allowlist admits");
    return Reversal::refused;
  }
  const std::string& cwd = *entry.inverse->cwd;
  // The file the step wrote, resolved again at the undo's write: a ".git" re-pointed since
  // would send the restore into another repository.
  const std::optional<std::string> wrote = entry.target ? entry.target->document : std::nullopt;
  if (wrote && configFileOf({argv.begin(), argv.begin() + 3}, cwd) != wrote) {
    log("hands", "undo refused for entry " + firstSix(entry.id) + ": " + undoElsewhere);
    why = undoElsewhere;
    return Reversal::refused;
  }
  bool held = false;
  std::string reason;
  const ShellResult result = shell_->run(argv, cwd);
  if (!result.ok()) {
    reason = "exit " + std::to_string(result.exitCode);
  } else {
    // Byte for byte: an unset key is not an empty one, " a@b.co" is not "a@b.co".
    const ShellResult back =
        shell_->run({"git", "-C", cwd, "config", "--local", "--get", kRestorableKey}, cwd);
    held = expected ? back.ok() && gitValue(back.stdout) == *expected : readsUnset(back);
    reason = held ? std::string("restored ") + kRestorableKey + "=" +
                        (expected ? *expected : std::string("(unset)"))
                  : "restore mismatch";
  }
  ledger.appendUndo(entry, held ? Entry::Outcome::undone : Entry::Outcome::failed,
                    Entry::Verify{held, reason}, reason, now());
  if (!held) why = reason;
  return held ? Reversal::held : Reversal::failed;
}

bool ExecutorHand::undo(const Entry& entry, const ActionLedger& ledger, HandActivityCenter*,
                        std::string* why) {
  if (!entry.inverse || !entry.inverse->argv || !entry.inverse->cwd) return false;
  if (ledger.isUndone(entry)) return true;
  std::string reason;
  const bool held = reverse(entry, ledger, reason) == Reversal::held;
  if (why) *why = reason;
  return held;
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
    if (!e.isUndoable() || undone.count(e.id)) continue;
    std::string why;
    if (!e.inverse->argv || !e.inverse->cwd || reverse(e, ledger, why) != Reversal::held) {
      result.failedAt = e.id;
      if (!why.empty()) result.reason = why;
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
