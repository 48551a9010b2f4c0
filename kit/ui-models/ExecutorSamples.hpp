#pragma once
// Sample data of the executor previews: a one-step runbook that points a repository's git
// identity at a sample address, and the tape of a finished run of it (one undoable done
// step, one failed step, one that needs the operator). Pure values of `now`.
#include <string>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/hands/ActionLedgerEntry.hpp"
#include "kit/hands/ExecutorReplayModel.hpp"
#include "kit/hands/RunbookPlan.hpp"

namespace lumo {

struct ExecutorSamples {
  static constexpr const char* email = "tovel@lumo.example";
  static constexpr const char* sessionID = "preview-session";
  static constexpr const char* space = "lumo";
  static constexpr const char* spaceDisplay = "Lumo";
  static constexpr const char* replayHeaderDetail = "2 minutes";

  // The repository the samples name; `home` is the operator's home folder.
  static std::string repoPath(const std::string& home);
  // The dry-run card's plan.
  static RunbookPlan plan(const std::string& repoPath);
  // The replay's three ledger entries, oldest first, each with a fresh id and stamped `now`.
  static std::vector<ActionLedgerEntry> replayEntries(const std::string& repoPath, TimePoint now);
  // Those entries as the replay card shows them: nothing undone, not paused, retry held.
  static ExecutorReplayModel replayModel(const std::string& repoPath, TimePoint now);
};

}  // namespace lumo
