/*
 * Builds the executor previews' sample plan and the ledger entries of a run of it, all from a
 * repository path and a given time. The plan and the entries are written out separately, so their
 * shared wording, such as the effect text and the first summary, has to be kept in step by hand.
 * The replay model is derived from the entries.
 */
#include "kit/ui-models/ExecutorSamples.hpp"

#include "kit/base/SampleLocale.hpp"

namespace lumo {

namespace {

using Entry = ActionLedgerEntry;

// Fills in what the sample entries share (space, session, lane, verb, target and time), so callers
// pass only what tells one outcome from another.
Entry step(const std::string& repoPath, TimePoint now, std::int64_t tier, std::string summary,
           Entry::Outcome outcome, std::optional<std::string> reason,
           std::optional<Entry::Verify> verify, std::optional<Entry::Inverse> inverse) {
  Entry::Target target;
  target.path = repoPath;
  return Entry::now(ExecutorSamples::space, ExecutorSamples::sessionID, "executor", tier,
                    "runbook.step", std::move(summary), std::nullopt, target, std::nullopt,
                    std::move(inverse), outcome, std::move(reason), std::move(verify), {},
                    std::nullopt, now);
}

}  // namespace

std::string ExecutorSamples::repoPath(const std::string& home) {
  // A root home is treated as empty, since "/" plus "/code/lumo" would start with two slashes.
  return (home.empty() || home == "/" ? std::string() : home) + "/code/lumo";
}

RunbookPlan ExecutorSamples::plan(const std::string& repoPath) {
  PlannedShellStep set;
  set.argv = {"git", "-C", repoPath, "config", "--local", "user.email", email};
  set.cwd = repoPath;
  set.expectedEffect = std::string("set git user.email to ") + email;
  // Reads back the key that argv sets; verifyExpect must equal the value written there, or the
  // check would not match.
  set.verifyArgv =
      std::vector<std::string>{"git", "-C", repoPath, "config", "--local", "--get", "user.email"};
  set.verifyExpect = email;
  set.inverse = PlannedShellStep::InverseSpec::restoreGitConfig("user.email");
  return {"git-identity",
          "Set this repo's git identity",
          std::string("Point this repository's git identity at ") + email,
          repoPath,
          {set}};
}

std::vector<ActionLedgerEntry> ExecutorSamples::replayEntries(const std::string& repoPath,
                                                              TimePoint now) {
  // This command has no -C option; the repository is given in the field after it.
  const Entry::Inverse unset{
      Entry::Inverse::Kind::restoreGitConfig,
      std::vector<std::string>{"git", "config", "--local", "--unset", "user.email"}, repoPath,
      std::nullopt};
  // Only the done step carries a verify result and an inverse, which is what makes its row
  // undoable.
  return {
      step(repoPath, now, 2, std::string("set git user.email to ") + email, Entry::Outcome::done,
           std::nullopt, Entry::Verify{true, std::nullopt}, unset),
      step(repoPath, now, 2, sampleText("set git user.name to Tovel", "set git user.name to توفيل"),
           Entry::Outcome::failed, "exit 1", std::nullopt, std::nullopt),
      step(repoPath, now, 3, "push identity fix to origin", Entry::Outcome::blocked,
           "T3 needs your confirm token", std::nullopt, std::nullopt),
  };
}

ExecutorReplayModel ExecutorSamples::replayModel(const std::string& repoPath, TimePoint now) {
  return ExecutorReplayModel::build(sessionID, replayEntries(repoPath, now), {}, std::nullopt,
                                    true);
}

}  // namespace lumo
