#pragma once
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// What one day-card action changed, kept so the card's undo can revert it.
struct LastCardAction {
  struct Brief {  // a verdict appended to the resolution ledger
    std::string key;
    bool operator==(const Brief&) const = default;
  };
  struct Proposal {  // a staged proposal kept or rejected
    std::string space;
    StoredCommitment c;
    bool kept = false;
    std::optional<std::size_t> position;  // its place in the queue; undo puts it back there
    bool operator==(const Proposal&) const = default;
  };
  struct SnoozeToday {
    std::string key;
    std::string day;
    bool operator==(const SnoozeToday&) const = default;
  };
  struct KeptStale {  // stale rows re-dated to today: the space's list before and after
    std::string space;
    std::vector<StoredCommitment> before;
    std::vector<StoredCommitment> after;
    bool operator==(const KeptStale&) const = default;
  };
  std::variant<Brief, Proposal, SnoozeToday, KeptStale> value;

  static LastCardAction brief(std::string key) { return {Brief{std::move(key)}}; }
  static LastCardAction proposal(std::string space, StoredCommitment c, bool kept,
                                 std::optional<std::size_t> position = std::nullopt) {
    return {Proposal{std::move(space), std::move(c), kept, position}};
  }
  static LastCardAction snoozeToday(std::string key, std::string day) {
    return {SnoozeToday{std::move(key), std::move(day)}};
  }
  static LastCardAction keptStale(std::string space, std::vector<StoredCommitment> before,
                                  std::vector<StoredCommitment> after) {
    return {KeptStale{std::move(space), std::move(before), std::move(after)}};
  }
  bool operator==(const LastCardAction&) const = default;
};

// One staged proposal as the day card's review section lists it.
struct PendingProposal {
  std::string spaceID;
  std::string display;
  StoredCommitment commitment;
  bool operator==(const PendingProposal&) const = default;
};

// The day card's decisions on staged proposals (list, keep, reject) and its one level of
// undo. Every store and ledger is built over the workspace when an operation runs; the
// memory store is the one the workspace names (MemoryStoreFactory). Store and ledger failures are
// swallowed (the operator sees no error). Main thread only: the last action is one slot of plain
// state.
class ProposalReview {
 public:
  explicit ProposalReview(Workspace workspace) : workspace_(std::move(workspace)) {}

  // Every staged proposal of every listed space (spaces in name order, items in file
  // order); the global queue is not listed.
  std::vector<PendingProposal> pendingProposals() const;

  // Keep: the first staged item of the space with exactly that description moves into
  // the memory store (and a MEMORY.md line). Does nothing, and leaves the last action as
  // it was, when none is staged.
  void approve(const std::string& space, const std::string& description);
  // Not real: every staged item of the space with that description goes, and one
  // tombstone stamped `at` is written. Does nothing when none is staged.
  void reject(const std::string& space, const std::string& description, const std::string& at);

  // Keep a stale owed item: every "i_owe" record of the space with that description is
  // due today and triaged, in one locked read-modify-write of the memory store. When that
  // changed anything it is recorded as the last action; returns whether it did.
  bool keepStale(const std::string& space, const std::string& description,
                 const std::string& today);

  // The card's other row actions record what they did here; each record replaces the
  // last.
  void record(LastCardAction action) { last_ = std::move(action); }
  const std::optional<LastCardAction>& lastCardAction() const { return last_; }
  void forget() { last_.reset(); }

  // Reverts the recorded action, if any, and clears it. A kept proposal leaves the store
  // only as the one record equal to it in every field (the last such) and is staged
  // again only when that record was there; a store that does not decode is not touched.
  // The MEMORY.md line keeping wrote stays.
  void undoLastCardAction();

 private:
  Workspace workspace_;
  std::optional<LastCardAction> last_;
};

}  // namespace lumo
