#include "kit/extraction/ProposalReview.hpp"

#include <algorithm>
#include <memory>
#include "kit/base/FileLock.hpp"
#include "kit/base/Log.hpp"
#include "kit/memory/AtomicFileWriter.hpp"
#include "kit/memory/CommitmentFile.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"

namespace lumo {

namespace {

std::optional<StoredCommitment> firstStaged(const PendingStore& pending, const std::string& space,
                                            const std::string& description) {
  for (auto& item : pending.list(space)) {
    if (item.description == description) return item;
  }
  return std::nullopt;
}

// Runs a store or ledger change whose failure the operator never sees; the log keeps it.
template <class Change>
void quietly(const char* what, Change&& change) {
  try {
    change();
  } catch (const std::exception& e) {
    log("review", std::string(what) + " failed: " + e.what());
  }
}

}  // namespace

std::vector<PendingProposal> ProposalReview::pendingProposals() const {
  const PendingStore pending(workspace_, std::make_shared<FileMemoryStore>(workspace_));
  std::vector<PendingProposal> rows;
  for (const auto& listing : workspace_.listSpaces()) {
    auto items = pending.list(listing.id);
    if (items.empty()) continue;
    const auto display = workspace_.spaceDisplay(listing.id);
    for (auto& item : items) rows.push_back({listing.id, display, std::move(item)});
  }
  return rows;
}

void ProposalReview::approve(const std::string& space, const std::string& description) {
  if (!Workspace::isValidSpaceId(space)) return;
  const PendingStore pending(workspace_, std::make_shared<FileMemoryStore>(workspace_));
  const auto found = firstStaged(pending, space, description);
  if (!found) return;
  last_ = LastCardAction::proposal(space, *found, true);
  // Committed by equality under the queue's lock: a position found above may have moved.
  quietly("keep", [&] { pending.commitEqual(space, *found); });
}

void ProposalReview::reject(const std::string& space, const std::string& description,
                            const std::string& at) {
  if (!Workspace::isValidSpaceId(space)) return;
  const PendingStore pending(workspace_, std::make_shared<FileMemoryStore>(workspace_));
  const auto found = firstStaged(pending, space, description);
  if (!found) return;
  last_ = LastCardAction::proposal(space, *found, false);
  quietly("reject", [&] {
    pending.removeMatching(space,
                           [&](const auto& item) { return item.description == description; });
  });
  RejectionLedger(workspace_).reject(space, description, at);
}

void ProposalReview::undoLastCardAction() {
  const auto action = std::move(last_);
  last_.reset();
  if (!action) return;
  if (const auto* brief = std::get_if<LastCardAction::Brief>(&action->value)) {
    ResolutionLedger(workspace_).undoLast(brief->key);
    return;
  }
  if (const auto* snooze = std::get_if<LastCardAction::SnoozeToday>(&action->value)) {
    SnoozeLedger(workspace_).unsnooze(snooze->key, snooze->day);
    return;
  }
  if (const auto* kept = std::get_if<LastCardAction::KeptStale>(&action->value)) {
    if (!Workspace::isValidSpaceId(kept->space)) return;
    const auto file = workspace_.spaceDir(kept->space) / "commitments.json";
    // Only the list the keep wrote is put back: anything changed since stays.
    FileLock::withLock(file, [&] {
      AtomicFileWriter::recoverHoldingLock(file, CommitmentFile::isComplete);
      const auto loaded = CommitmentFile::load(file);
      if (loaded.damaged || loaded.items != kept->after || kept->before == kept->after) return;
      if (!AtomicFileWriter::write(encodeCommitmentList(kept->before), file))
        log("review", "undo keep: could not restore " + kept->space);
    });
    return;
  }
  const auto& proposal = std::get<LastCardAction::Proposal>(action->value);
  const auto store = std::make_shared<FileMemoryStore>(workspace_);
  const PendingStore pending(workspace_, store);
  if (proposal.kept) {
    // A store file that does not decode reads as empty: nothing is found, nothing written.
    const auto stored = store->commitments(proposal.space);
    if (std::find(stored.begin(), stored.end(), proposal.c) == stored.end()) return;
    bool removed = false;
    quietly("undo keep", [&] {
      store->removeCommitments(proposal.space, {proposal.c});
      removed = true;
    });
    if (!removed) return;
  } else {
    RejectionLedger(workspace_).undoLast(proposal.space, proposal.c.description);
  }
  quietly("restage", [&] { pending.stage(proposal.space, {proposal.c}); });
}

}  // namespace lumo
