/*
 * Turns a correction verb into one sink call and carries such calls out on the workspace's memory.
 * Removing and changing direction share one guarded edit, which passes the store a callback;
 * refiling goes through SpaceMaintenance, and the ledgers take rejections and rules. Exceptions
 * from a refile or a commitment edit are logged and go no further.
 */
#include "kit/ui-models/Corrections.hpp"

#include <algorithm>
#include <system_error>

#include "kit/base/Log.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace lumo {

void Corrections::apply(const CorrectionVerb& verb, const std::string& space,
                        const std::string& description, CommitmentCorrectionSink& sink) {
  switch (verb.kind) {
    case CorrectionVerb::Kind::wrongSpace:
      sink.refile(space, description, verb.to);
      return;
    case CorrectionVerb::Kind::wrongDirection:
      sink.setDirection(space, description, verb.to);
      return;
    case CorrectionVerb::Kind::notTrue:
      sink.removeFact(space, description);
      return;
    case CorrectionVerb::Kind::neverThisKind:
      sink.neverThisKind(space, description);
      return;
  }
}

// Works on its own copy of the list, so a caller that keeps the original can compare the two to
// learn whether anything changed.
std::vector<StoredCommitment> CommitmentEdit::setDirection(std::vector<StoredCommitment> items,
                                                           const std::string& description,
                                                           const std::string& to) {
  for (auto& item : items)
    if (item.description == description) item.direction = to;
  return items;
}

MemoryCorrectionSink::MemoryCorrectionSink(Workspace workspace, const Clock& clock)
    : workspace_(std::move(workspace)), clock_(clock) {}

void MemoryCorrectionSink::refile(const std::string& space, const std::string& description,
                                  const std::string& to) {
  // A move to the same space ends before a store is opened.
  if (space == to) return;
  try {
    SpaceMaintenance::refileCommitment(description, space, to, workspace_,
                                       *MemoryStoreFactory::make(workspace_),
                                       /*reattributeJournal=*/true);
  } catch (const std::exception& e) {
    log("corrections", std::string("refile failed: ") + e.what());
  }
}

void MemoryCorrectionSink::editCommitments(
    const std::string& space, const std::function<bool(std::vector<StoredCommitment>&)>& edit) {
  // Checked before the id becomes part of a path.
  if (!Workspace::isValidSpaceId(space)) return;
  // No space folder: nothing to edit, and taking the lock would create one.
  std::error_code ec;
  // With the error_code overload a filesystem error does not throw; it reads as no folder and ends
  // the edit.
  if (!std::filesystem::is_directory(workspace_.spaceDir(space), ec)) return;
  try {
    // A store that does not decode is never written over: an empty read would lose every
    // commitment.
    MemoryStoreFactory::make(workspace_)
        ->updateCommitments(space, [&](std::vector<StoredCommitment>& items) {
          // The callback edits a copy, which replaces the store's list only when it reports a
          // change; otherwise the list stays as it was read.
          auto edited = items;
          if (edit(edited)) items = std::move(edited);
        });
  } catch (const std::exception& e) {
    log("corrections", "could not edit " + space + ": " + e.what());
  }
}

void MemoryCorrectionSink::removeFact(const std::string& space, const std::string& description) {
  // editCommitments would also turn a bad id away, but without telling its caller, so this check
  // is what keeps the rejection out of the ledger.
  if (!Workspace::isValidSpaceId(space)) return;
  editCommitments(space, [&](std::vector<StoredCommitment>& items) {
    const auto before = items.size();
    std::erase_if(items, [&](const StoredCommitment& c) { return c.description == description; });
    // With three records of which two match, one is left, and 1 != 3 reports a change; with no
    // match the sizes agree and nothing is written.
    return items.size() != before;
  });
  // The commitment file's lock is released before the ledger takes its own.
  RejectionLedger(workspace_).reject(space, description, formatIso(clock_.now()));
}

void MemoryCorrectionSink::neverThisKind(const std::string& space, const std::string& description) {
  if (!Workspace::isValidSpaceId(space)) return;
  PolicyLedger(workspace_).never(space, description, formatIso(clock_.now()));
}

void MemoryCorrectionSink::setDirection(const std::string& space, const std::string& description,
                                        const std::string& to) {
  editCommitments(space, [&](std::vector<StoredCommitment>& items) {
    auto edited = CommitmentEdit::setDirection(items, description, to);
    // Asking for a direction that every matching record already has gives an equal list, and so
    // does a description no record carries; both end without a write.
    if (edited == items) return false;
    items = std::move(edited);
    return true;
  });
}

}  // namespace lumo
