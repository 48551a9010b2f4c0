#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The review queue of proposed commitments, one JSON file per scope:
// spaces/<id>/pending.json, or agent/pending.json for the global scope (space nullopt).
// An empty queue is the absence of the file. Every change holds the file's FileLock for
// the whole read-modify-write; list() reads without it. Reads never fail; changes throw
// lumo::Error (also for an unsafe space id). A pending file that exists but does not
// decode is set aside before anything is written over it. Only commit and commitEqual
// use the memory store: a caller that only lists or edits the queue may pass none, and
// a commit then throws.
class PendingStore {
 public:
  using Scope = std::optional<std::string>;

  PendingStore(Workspace workspace, std::shared_ptr<MemoryStore> store);

  const Workspace& workspace() const { return workspace_; }
  const std::shared_ptr<MemoryStore>& store() const { return store_; }

  // The queue in file order.
  std::vector<StoredCommitment> list(const Scope& space) const;
  // Appends the items; an item without a source gets `perception`.
  void stage(const Scope& space, const std::vector<StoredCommitment>& items) const;
  // Puts one item back at `position` in the queue (at the end when the queue is shorter),
  // as an undo does; an item without a source gets `perception`.
  void stageAt(const Scope& space, StoredCommitment item, std::size_t position) const;
  // Like stage, but under the same lock drops each item `alreadyQueued` finds in the queue
  // as it stands (earlier kept items included), so two stagers racing on one space never
  // queue the same thing twice. Returns what was appended.
  using QueuedCheck =
      std::function<bool(const StoredCommitment& item, const std::vector<StoredCommitment>& queue)>;
  std::vector<StoredCommitment> stageNew(const Scope& space, std::vector<StoredCommitment> items,
                                         const QueuedCheck& alreadyQueued) const;
  // Moves the chosen items (all when `indices` is nullopt; else those positions, in file
  // order) into the memory store, then appends one memory line each to the space's
  // MEMORY.md. Returns the moved items as they stood in the file.
  std::vector<StoredCommitment> commit(
      const Scope& space, const std::optional<std::vector<std::int64_t>>& indices) const;
  // Commits, like commit, the first queued item equal to `item` in every field, found
  // under the same lock as the move, so an item shifted or taken by another process
  // meanwhile is never mistaken for it. nullopt when no such item is queued.
  std::optional<StoredCommitment> commitEqual(const Scope& space,
                                              const StoredCommitment& item) const;
  // Sets dueDate and triaged on every item with the same description and direction as
  // `matching`; true when the file changed.
  bool setDue(const Scope& space, const StoredCommitment& matching,
              const std::optional<std::string>& due, bool triaged) const;
  // Stamps items without an origin call file that match a target (description and
  // direction) with `originCallFile` and segmentIndex(item).
  void stampCallProvenance(
      const Scope& space, const std::string& originCallFile,
      const std::vector<StoredCommitment>& targets,
      const std::function<std::optional<std::int64_t>(const StoredCommitment&)>& segmentIndex)
      const;
  // Removes every item `drop` selects; returns how many.
  int removeMatching(const Scope& space,
                     const std::function<bool(const StoredCommitment&)>& drop) const;
  // Removes the first item with exactly that description.
  void remove(const Scope& space, const std::string& description) const;
  // Empties the queue (deletes the file).
  void discard(const Scope& space) const;

  // The line a kept item adds to MEMORY.md: "- you owe: <desc> (due <d>) ⟨confirmed⟩".
  // Line breaks inside description and due date become blanks, so captured text cannot
  // forge extra memory lines.
  static std::string memoryLine(const StoredCommitment& item);

 private:
  std::filesystem::path url(const Scope& space) const;
  void write(const std::vector<StoredCommitment>& items, const std::filesystem::path& file) const;
  // Moves the items `pick` marks (by position, under the lock) into the store.
  std::vector<StoredCommitment> commitPicked(
      const Scope& space,
      const std::function<std::vector<bool>(const std::vector<StoredCommitment>&)>& pick) const;

  Workspace workspace_;
  std::shared_ptr<MemoryStore> store_;
};

}  // namespace lumo
