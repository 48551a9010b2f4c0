#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/hands/ActionLedgerEntry.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The append-only journal of what the hands did: agent/action-ledger.jsonl, one entry per
// line. Holds only the file's location; every call reads or writes the file afresh, so
// other processes' appends show at once. Appends and prunes of every process are
// serialised by the lock file "action-ledger.jsonl.lock". No operation throws.
class ActionLedger {
 public:
  using Entry = ActionLedgerEntry;

  explicit ActionLedger(const Workspace& workspace);
  explicit ActionLedger(std::filesystem::path url);

  const std::filesystem::path& url() const { return url_; }

  // Every entry that decodes, in file order. A torn, blank, hand-broken or non-UTF-8 line
  // costs only itself, as does one longer than kMaxLineBytes (no entry comes near it).
  std::vector<Entry> all() const;
  static constexpr std::size_t kMaxLineBytes = std::size_t{4} << 20;
  // The first entry in file order with this id.
  std::optional<Entry> entry(std::string_view id) const;
  // The entries of one session ordered by `ts` text (stable: equal stamps keep file order).
  std::vector<Entry> session(std::string_view sessionID) const;

  // One O_APPEND line under the lock, after a line feed when a torn line ends the file.
  // Failures are swallowed; the entry comes back as given.
  Entry append(const Entry& entry) const;
  // Records the reversal of `of` (it does not run it): a new entry naming `of`.
  Entry appendUndo(const Entry& of, Entry::Outcome outcome, std::optional<Entry::Verify> verify,
                   std::optional<std::string> reason, TimePoint at) const;

  // A successful reversal (outcome done or undone) of `entry` is on record.
  bool isUndone(const Entry& entry) const;
  // The ids that `entries` record as successfully reversed: one pass, for callers that ask
  // about many entries.
  static std::set<std::string> undoneIDs(const std::vector<Entry>& entries);

  // Drops entries stamped more than `days` days before `now` (a `ts` that does not parse
  // survives) and returns how many; the read, filter and rewrite all hold the lock, so no
  // racing append is lost. Undecodable lines are not carried over.
  int prune(int days, TimePoint now) const;

 private:
  std::vector<Entry> readUnlocked() const;
  void discardLeftovers() const;

  std::filesystem::path url_;
};

}  // namespace lumo
