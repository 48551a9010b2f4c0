#pragma once
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/hands/ActionGate.hpp"
#include "kit/hands/ActionLedger.hpp"
#include "kit/hands/Hand.hpp"
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/hands/KillSwitch.hpp"
#include "kit/hands/RunbookPlan.hpp"
#include "kit/hands/ShellRunner.hpp"
#include "kit/hands/TrustDial.hpp"

namespace lumo {

// The dry run of a plan: what each step would run and at which tier.
struct ExecutorPreview {
  struct Line {
    std::string commandDisplay;  // argv joined with single spaces
    std::string cwd;
    std::string expectedEffect;
    bool reversible = false;
    ActionTier tier = ActionTier::t0;
    // The configuration file a git config step writes, as git itself resolves it (a ".git"
    // file may point at another repository's folder); none for other steps or when git
    // cannot say.
    std::optional<std::string> writes = std::nullopt;
    bool operator==(const Line&) const = default;
  };
  std::string templateID;
  std::string title;
  std::string summary;
  std::vector<Line> lines;

  ActionTier tier() const;  // the highest line tier; t0 without lines
  bool reversible() const;  // every line reversible (true without lines)
  bool operator==(const ExecutorPreview&) const = default;
};

// The result of one execution.
struct ExecutorRun {
  std::string sessionID;
  std::vector<std::string> ledgerIDs;  // entries this run appended, in order
  int done = 0;
  int failed = 0;  // 0 or 1: the run stops at its first failure
  int needsYou = 0;
  std::optional<std::string> pausedReason;

  bool allSucceeded() const { return failed == 0 && needsYou == 0 && !pausedReason && done > 0; }
  bool operator==(const ExecutorRun&) const = default;
};

// What an undo of a whole session did: how many entries it reversed, and the entry whose
// reversal failed, when one did (the walk stops there).
struct ExecutorUndoAll {
  int undone = 0;
  std::optional<std::string> failedAt;
  std::optional<std::string> reason;  // why that entry was not reversed
  bool operator==(const ExecutorUndoAll&) const = default;
};

// Runs a vetted shell runbook: every step its own one-step script on the executor lane,
// judged by the gate, snapshotted, run, read back, recorded in the action ledger with the
// command that reverses it, and accounted in the lane's trust. Synchronous; keeps no state
// between calls.
class ExecutorHand final : public Hand {
 public:
  ExecutorHand(std::unique_ptr<ShellRunner> shell, std::unique_ptr<TrustDial> dial);

  // Runs nothing but git's own lookup of the file each config step writes.
  ExecutorPreview dryRunPreview(const RunbookPlan& plan) const;
  ActionScript script(const PlannedShellStep& step, const std::optional<std::string>& space,
                      const std::string& summary) const;
  // The command that puts `priorValue` back exactly; none for the value means the key was
  // unset, and the inverse unsets it.
  static std::optional<ActionLedgerEntry::Inverse> buildInverse(
      const PlannedShellStep& step, const std::optional<std::string>& priorValue);

  ExecutorRun execute(const RunbookPlan& plan, const std::optional<std::string>& space,
                      ActionGate& gate, const ActionLedger& ledger, HandActivityCenter* activity,
                      const KillSwitch& killSwitch, bool userApproved,
                      const std::optional<std::string>& confirmToken,
                      const std::optional<std::string>& activityID = std::nullopt,
                      const std::optional<std::string>& intoSession = std::nullopt,
                      const std::vector<std::optional<std::string>>& named = {});
  // Why a config step wrote nothing: the configuration file git resolves for it now is not
  // the one its card named (`named`, by step), or not the one it resolved a moment before
  // (a ".git" re-pointed while the step ran). Each config step resolves its file before its
  // snapshot and again right before its write, and records it in its ledger entry.
  static constexpr const char* notNamedRepository =
      "the repository's configuration is not the one the card named; nothing was written";
  static constexpr const char* movedRepository =
      "the repository's configuration moved while the step ran; nothing was written";
  // Why an undo wrote nothing: git resolves another configuration file for the entry's
  // folder than the one its step wrote (a ".git" re-pointed since).
  static constexpr const char* undoElsewhere =
      "the folder now points at another repository than the step wrote; nothing was written";

  // True when the entry is reversed now or was before. Runs only the inverse the executor
  // itself records for the entry (a git config restore of user.email in the entry's own
  // folder); anything else, such as a hand-edited line, is refused. The feed is accepted
  // and never announced to.
  bool undo(const ActionLedgerEntry& entry, const ActionLedger& ledger,
            HandActivityCenter* activity = nullptr, std::string* why = nullptr);
  // Reverses a session's done steps newest first, stopping at the first failure. Reads
  // the ledger once.
  ExecutorUndoAll undoAll(const std::string& session, const ActionLedger& ledger,
                          HandActivityCenter* activity = nullptr);

  // Hand: a one-step script whose step runs a shell command.
  ActionLane lane() const override { return ActionLane::executor(); }
  HandPreview preview(const ActionScript& script) const override;
  WorldSnapshot snapshot(const ActionScript&) override { return WorldSnapshot::empty(); }
  void write(const ActionScript& script, const GateApproval& approval) override;
  bool verify(const ActionScript&, const WorldSnapshot&) override { return true; }

  ShellRunner& shell() { return *shell_; }

 private:
  enum class Reversal { held, failed, refused };
  Reversal reverse(const ActionLedgerEntry& entry, const ActionLedger& ledger, std::string& why);
  std::optional<std::string> configFileWritten(const PlannedShellStep& step) const;
  // The configuration file git resolves for `git -C <folder>` with the environment the
  // runner gives it; none when git cannot say.
  std::optional<std::string> configFileOf(const std::vector<std::string>& gitAndFolder,
                                          const std::string& cwd) const;
  bool bareKey(const std::string& cwd, const std::string& key) const;

  std::unique_ptr<ShellRunner> shell_;
  std::unique_ptr<TrustDial> dial_;
};

// The executor's self-check against real files (and real git when it is installed).
void runExecutorSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
