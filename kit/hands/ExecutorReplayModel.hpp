#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/hands/ActionLedgerEntry.hpp"

namespace lumo {

// The tape of one executor session as the replay card shows it: one row per recorded step,
// with Undo and Retry offered only where they are safe. A pure computation over entries.
struct ExecutorReplayModel {
  struct Row {
    enum class Status { done, needsYou, failed, undone };
    std::string ledgerID;
    std::string verb;
    std::string summary;
    std::optional<std::string> space;
    std::int64_t tier = 0;
    Status status = Status::done;
    bool canUndo = false;
    bool canRetry = false;
    std::optional<std::string> path;
    bool operator==(const Row&) const = default;
  };

  std::string sessionID;
  std::vector<Row> rows;
  int doneCount = 0;  // done and not reversed
  int needsYouCount = 0;
  int failedCount = 0;
  std::optional<std::string> pausedReason;

  // `entries` oldest first (as ActionLedger::session gives them); `undoneIDs` the entries
  // already reversed; `retryAvailable` whether the plan behind the session is still held.
  static ExecutorReplayModel build(const std::string& sessionID,
                                   const std::vector<ActionLedgerEntry>& entries,
                                   const std::set<std::string>& undoneIDs,
                                   const std::optional<std::string>& pausedReason,
                                   bool retryAvailable);

  // "1 done · 1 needs you · 1 failed"; the last two parts only when above 0.
  std::string countLine() const;
  bool isEmpty() const { return rows.empty(); }
  bool operator==(const ExecutorReplayModel&) const = default;
};

}  // namespace lumo
