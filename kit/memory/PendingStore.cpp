/*
 * Changes a scope's queue of proposed commitments as a locked cycle of load, edit in memory and
 * write back, and moves accepted items into the memory store. Each change goes through underLock,
 * which loads the queue and hands the callback a prepareWrite step that has to run before write,
 * so that a damaged file is set aside first. A commit adds to the store before it shortens the
 * queue: an interruption in between leaves items in both places, which a later commit sorts out,
 * whereas the other order could lose them. If shortening the queue fails, the added items are
 * taken back and the error goes on to the caller.
 */
#include "kit/memory/PendingStore.hpp"

#include <algorithm>
#include <system_error>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/AtomicFileWriter.hpp"
#include "kit/memory/CommitmentFile.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

// Compares two fields and ignores the rest, so an item is still recognised after its due date,
// triage state or provenance changed. Two items with the same description but opposite directions
// stay distinct.
bool sameCommitment(const StoredCommitment& a, const StoredCommitment& b) {
  return a.description == b.description && a.direction == b.direction;
}

// Takes the items a failed commit added back out of the store, so they are not both
// kept and still pending. One locked read-and-replace in the store: an add by another
// process meanwhile is not lost.
void takeBack(MemoryStore& store, const PendingStore::Scope& space,
              const std::vector<StoredCommitment>& added) {
  // The caller is already handling the failed queue write and rethrows it afterwards. An exception
  // leaving here would replace that error, so a failure is logged and swallowed.
  try {
    store.removeCommitments(space, added);
  } catch (const std::exception& e) {
    log("memory",
        std::string("could not take back committed items after a failed pending write: ") +
            e.what());
  }
}

// The chosen items the scope does not hold yet. A commit whose take-back failed left its
// items both stored and pending; committing them again must not store them twice.
std::vector<StoredCommitment> notYetStored(MemoryStore& store, const PendingStore::Scope& space,
                                           const std::vector<StoredCommitment>& chosen) {
  auto stored = space ? store.commitments(*space) : store.globalCommitments();
  std::vector<StoredCommitment> fresh;
  for (const auto& item : chosen) {
    // Compares whole records, so an item that differs in one field from a stored one counts as
    // new.
    auto found = std::find(stored.begin(), stored.end(), item);
    if (found == stored.end()) {
      fresh.push_back(item);
    } else {
      // With A stored once and A chosen twice, the first A uses up the stored record and the
      // second is returned as fresh, so the store ends with two.
      stored.erase(found);  // one stored record accounts for one chosen item
    }
  }
  return fresh;
}

}  // namespace

PendingStore::PendingStore(Workspace workspace, std::shared_ptr<MemoryStore> store)
    : workspace_(std::move(workspace)), store_(std::move(store)) {}

fs::path PendingStore::url(const Scope& space) const {
  if (!space) return workspace_.agentDir() / "pending.json";
  return workspace_.spaceDir(*space) / "pending.json";
}

void PendingStore::write(const std::vector<StoredCommitment>& items, const fs::path& file) const {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw Error("cannot create " + file.parent_path().string() + ": " + ec.message());
  // Both outcomes throw on failure, which is what lets commitPicked notice that the queue did not
  // change and undo its add.
  if (items.empty()) {
    // An empty queue is no file. A file already gone is fine; one that stays would bring
    // the items back (and, after a commit, leave them both kept and pending).
    fs::remove(file, ec);
    if (ec) throw Error("cannot delete " + file.filename().string() + ": " + ec.message());
    return;
  }
  if (!AtomicFileWriter::write(encodeCommitmentList(items), file)) {
    throw Error("atomic write failed for " + file.filename().string());
  }
}

std::vector<StoredCommitment> PendingStore::list(const Scope& space) const {
  // An unsafe id is answered as an empty queue before a path is built from it; the changing
  // methods have no such check and throw instead.
  if (space && !Workspace::isValidSpaceId(*space)) return {};
  return CommitmentFile::read(url(space));
}

namespace {

// Runs `change` on the queue under the file's lock. Leftovers of interrupted writes are
// dropped (a failed write means "nothing changed"); a damaged file is set aside before
// the first write over it.
template <class Change>
auto underLock(const fs::path& file, Change&& change) {
  // The load happens inside the lock, so the callback edits the state it will overwrite and no
  // change by another lock holder slips in between. The callback's result becomes the result of
  // the whole call.
  return FileLock::withLock(file, [&] {
    AtomicFileWriter::removeLeftovers(file);
    auto loaded = CommitmentFile::load(file);
    auto prepareWrite = [&] { CommitmentFile::setAsideIfDamaged(file, loaded); };
    return change(loaded.items, prepareWrite);
  });
}

}  // namespace

void PendingStore::stage(const Scope& space, const std::vector<StoredCommitment>& items) const {
  // A check that finds nothing queued keeps each item, duplicates included.
  stageNew(space, items,
           [](const StoredCommitment&, const std::vector<StoredCommitment>&) { return false; });
}

void PendingStore::stageAt(const Scope& space, StoredCommitment item, std::size_t position) const {
  if (!item.source) item.source = FactSource::perception;
  const auto file = url(space);
  underLock(file, [&](std::vector<StoredCommitment>& queue, auto prepareWrite) {
    // Clamps the position to the queue's length: position 5 in a queue of 2 becomes 2, which
    // inserts at the end.
    const auto at = std::min(position, queue.size());
    queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    prepareWrite();
    write(queue, file);
    return 0;
  });
}

std::vector<StoredCommitment> PendingStore::stageNew(const Scope& space,
                                                     std::vector<StoredCommitment> items,
                                                     const QueuedCheck& alreadyQueued) const {
  // Returns before the path is built and the lock taken, so staging nothing leaves no folder or
  // lock file behind.
  if (items.empty()) return items;
  for (auto& item : items) {
    if (!item.source) item.source = FactSource::perception;
  }
  const auto file = url(space);
  return underLock(file, [&](std::vector<StoredCommitment>& queue, auto prepareWrite) {
    std::vector<StoredCommitment> added;
    for (auto& item : items) {
      // The queue passed here already contains the items appended earlier in this loop, so a
      // duplicate within one call is caught as well.
      if (alreadyQueued(item, queue)) continue;
      queue.push_back(item);
      added.push_back(std::move(item));
    }
    // Without an append the file is not rewritten, and a damaged one is not yet set aside.
    if (added.empty()) return added;
    prepareWrite();
    write(queue, file);
    return added;
  });
}

std::vector<StoredCommitment> PendingStore::commit(
    const Scope& space, const std::optional<std::vector<std::int64_t>>& indices) const {
  return commitPicked(space, [&](const std::vector<StoredCommitment>& queue) {
    // Starts with everything marked when no indices were given and with nothing marked otherwise.
    // An empty list therefore commits nothing, unlike nullopt.
    std::vector<bool> take(queue.size(), !indices);
    if (indices) {
      for (auto i : *indices) {
        // Out-of-range positions are skipped and repeats set the same flag again: {2, 0, 2} on
        // four items marks positions 0 and 2. The sign is tested first because -1 cast to an
        // unsigned size would be huge.
        if (i >= 0 && static_cast<std::size_t>(i) < queue.size()) take[i] = true;
      }
    }
    return take;
  });
}

std::optional<StoredCommitment> PendingStore::commitEqual(const Scope& space,
                                                          const StoredCommitment& item) const {
  auto moved = commitPicked(space, [&](const std::vector<StoredCommitment>& queue) {
    std::vector<bool> take(queue.size(), false);
    auto found = std::find(queue.begin(), queue.end(), item);
    // At most one flag is set, so an identical second record stays queued.
    if (found != queue.end()) take[found - queue.begin()] = true;
    return take;
  });
  if (moved.empty()) return std::nullopt;
  return moved.front();
}

std::vector<StoredCommitment> PendingStore::commitPicked(
    const Scope& space,
    const std::function<std::vector<bool>(const std::vector<StoredCommitment>&)>& pick) const {
  // Checked before the lock, so a commit without a store leaves the queue untouched.
  if (!store_) throw Error("no memory store to commit into");
  const auto file = url(space);
  auto chosen = underLock(file, [&](std::vector<StoredCommitment>& queue, auto prepareWrite) {
    // pick must return one flag per queued item, since the loop below reads a flag for each
    // position. Walking by position is also what keeps file order, whatever order the indices came
    // in.
    const auto take = pick(queue);
    std::vector<StoredCommitment> picked, remaining;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      (take[i] ? picked : remaining).push_back(queue[i]);
    }
    if (picked.empty()) return picked;
    // Asked under the queue's lock and before the add. The list is kept because a rollback may
    // take back just these records, not ones the store held before.
    const auto added = notYetStored(*store_, space, picked);
    // Stands outside the try: if the add throws, the queue has not been written and there is no
    // rollback.
    store_->addCommitments(space, added);
    try {
      prepareWrite();
      write(remaining, file);
    } catch (...) {
      takeBack(*store_, space, added);
      throw;
    }
    // Returns all moved items, including those the store already held, so they get their memory
    // lines too.
    return picked;
  });

  // Memory lines are written after the pending lock is released; a failure here does not
  // undo the commit.
  if (space && !chosen.empty()) {
    std::vector<std::string> lines;
    for (const auto& item : chosen) lines.push_back(memoryLine(item));
    try {
      workspace_.appendSpaceMemory(*space, lines);
    } catch (const std::exception& e) {
      log("memory", std::string("memory lines not written: ") + e.what());
    }
  }
  return chosen;
}

bool PendingStore::setDue(const Scope& space, const StoredCommitment& matching,
                          const std::optional<std::string>& due, bool triaged) const {
  const auto file = url(space);
  return underLock(file, [&](std::vector<StoredCommitment>& queue, auto prepareWrite) {
    // The edit is made on a copy, so comparing it with the loaded queue tells whether anything
    // really changed. Setting the values an item already has returns false and writes nothing.
    auto updated = queue;
    for (auto& item : updated) {
      if (!sameCommitment(item, matching)) continue;
      item.dueDate = due;
      item.triaged = triaged;
    }
    if (updated == queue) return false;
    prepareWrite();
    write(updated, file);
    return true;
  });
}

void PendingStore::stampCallProvenance(
    const Scope& space, const std::string& originCallFile,
    const std::vector<StoredCommitment>& targets,
    const std::function<std::optional<std::int64_t>(const StoredCommitment&)>& segmentIndex) const {
  if (targets.empty()) return;
  const auto file = url(space);
  underLock(file, [&](std::vector<StoredCommitment>& queue, auto prepareWrite) {
    bool stamped = false;
    for (auto& item : queue) {
      // The first stamp stays: an item that already names a call file is not overwritten, even if
      // it matches a target.
      if (item.originCallFile) continue;
      bool matches = std::any_of(targets.begin(), targets.end(),
                                 [&](const auto& target) { return sameCommitment(item, target); });
      if (!matches) continue;
      item.originCallFile = originCallFile;
      // Called after originCallFile is set, so the callback sees the item with its new call file.
      item.originSegmentIndex = segmentIndex(item);
      stamped = true;
    }
    if (!stamped) return;
    prepareWrite();
    write(queue, file);
  });
}

int PendingStore::removeMatching(const Scope& space,
                                 const std::function<bool(const StoredCommitment&)>& drop) const {
  const auto file = url(space);
  return underLock(file, [&](std::vector<StoredCommitment>& queue, auto prepareWrite) {
    std::vector<StoredCommitment> kept;
    for (const auto& item : queue) {
      if (!drop(item)) kept.push_back(item);
    }
    const int dropped = static_cast<int>(queue.size() - kept.size());
    if (dropped == 0) return 0;
    prepareWrite();
    write(kept, file);
    return dropped;
  });
}

void PendingStore::remove(const Scope& space, const std::string& description) const {
  const auto file = url(space);
  underLock(file, [&](std::vector<StoredCommitment>& queue, auto prepareWrite) {
    // Matches on description alone and takes the first hit, whatever its direction.
    auto found = std::find_if(queue.begin(), queue.end(),
                              [&](const auto& item) { return item.description == description; });
    if (found == queue.end()) return;
    queue.erase(found);
    prepareWrite();
    write(queue, file);
  });
}

void PendingStore::discard(const Scope& space) const {
  const auto file = url(space);
  underLock(file, [&](std::vector<StoredCommitment>&, auto prepareWrite) {
    // Runs before the delete, so a queue that does not decode is set aside rather than lost.
    prepareWrite();
    write({}, file);
  });
}

std::string PendingStore::memoryLine(const StoredCommitment& item) {
  std::string line = "- ";
  // Exact comparison: any other direction text, "I_OWE" included, is worded as "they owe".
  line += item.direction == "i_owe" ? "you owe" : "they owe";
  line += ": " + text::singleLine(item.description);  // captured text starts no line
  if (item.dueDate) line += " (due " + text::singleLine(*item.dueDate) + ")";
  line += " ";
  line += item.source == FactSource::perception ? "⟨perceived·confirmed⟩" : "⟨confirmed⟩";
  return line;
}

}  // namespace lumo
