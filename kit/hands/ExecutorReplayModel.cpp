/*
 * Turns a session's ledger entries into the rows, counts and Undo/Retry offers of the replay card.
 * build passes over the entries twice: the first pass notes where each summary was last attempted,
 * and the second makes the rows, needing that map complete to tell whether a failure was tried
 * again. countLine then words the counts that build tallied.
 */
#include "kit/hands/ExecutorReplayModel.hpp"

#include <unordered_map>

namespace lumo {

ExecutorReplayModel ExecutorReplayModel::build(const std::string& sessionID,
                                               const std::vector<ActionLedgerEntry>& entries,
                                               const std::set<std::string>& undoneIDs,
                                               const std::optional<std::string>& pausedReason,
                                               bool retryAvailable) {
  using Outcome = ActionLedgerEntry::Outcome;
  ExecutorReplayModel model{sessionID, {}, 0, 0, 0, pausedReason};
  // Where each summary was last attempted (undo entries aside): an earlier attempt with a
  // later one of the same summary was retried already.
  std::unordered_map<std::string, std::size_t> lastAttempt;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Later indexes overwrite earlier ones: "set name" at 1 and 3 leaves 3, so the entry at 1
    // counts as attempted again.
    if (!entries[i].undoOf) lastAttempt[entries[i].summary] = i;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // Entries are dropped here, so a row's index need not match its entry's index.
    if (e.undoOf || e.outcome == Outcome::produced) continue;
    const bool reversed = undoneIDs.count(e.id) > 0;
    Row row{e.id,      e.verb, e.summary,
            e.spaceID, e.tier, Row::Status::done,
            false,     false,  e.target ? e.target->path : std::nullopt};
    switch (e.outcome) {
      case Outcome::done:
        row.status = reversed ? Row::Status::undone : Row::Status::done;
        if (!reversed) ++model.doneCount;
        break;
      case Outcome::failed:
        // Stays failed and counted even when a later attempt of the same summary succeeded.
        row.status = Row::Status::failed;
        ++model.failedCount;
        break;
      case Outcome::undone:
        row.status = Row::Status::undone;
        break;
      case Outcome::blocked:
      case Outcome::skipped:
        row.status = Row::Status::needsYou;
        ++model.needsYouCount;
        break;
      case Outcome::produced:
        break;
    }
    row.canUndo = e.isUndoable() && !reversed;
    // The first pass stored the summary of each entry that gets this far, so the lookup never
    // inserts.
    const bool attemptedAgain = lastAttempt[e.summary] > i;
    row.canRetry = !attemptedAgain && retryAvailable && e.outcome == Outcome::failed && e.tier < 3;
    model.rows.push_back(std::move(row));
  }
  return model;
}

std::string ExecutorReplayModel::countLine() const {
  std::string line = std::to_string(doneCount) + " done";
  if (needsYouCount > 0) line += " \u00B7 " + std::to_string(needsYouCount) + " needs you";
  if (failedCount > 0) line += " \u00B7 " + std::to_string(failedCount) + " failed";
  return line;
}

}  // namespace lumo
