#include "kit/extraction/ProposalReview.hpp"

#include <algorithm>
#include <memory>
#include "kit/base/Log.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"

namespace lumo {

namespace {

// The first queued item with this description, and its place in the queue.
std::optional<std::pair<StoredCommitment, std::size_t>> firstStaged(
    const PendingStore& pending, const std::string& space, const std::string& description) {
  auto items = pending.list(space);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].description == description) return std::pair{std::move(items[i]), i};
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
  const PendingStore pending(workspace_, nullptr);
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
  const auto found = firstStaged(PendingStore(workspace_, nullptr), space, description);
  if (!found) return;
  last_ = LastCardAction::proposal(space, found->first, true, found->second);
  // Committed by equality under the queue's lock: a position found above may have moved.
  quietly("keep", [&] {
    PendingStore(workspace_, MemoryStoreFactory::make(workspace_)).commitEqual(space, found->first);
  });
}

void ProposalReview::reject(const std::string& space, const std::string& description,
                            const std::string& at) {
  if (!Workspace::isValidSpaceId(space)) return;
  const PendingStore pending(workspace_, nullptr);
  const auto found = firstStaged(pending, space, description);
  if (!found) return;
  last_ = LastCardAction::proposal(space, found->first, false, found->second);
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
    // Only the list the keep wrote is put back: anything changed since stays. A store
    // that does not decode is not written.
    quietly("undo keep", [&] {
      MemoryStoreFactory::make(workspace_)
          ->updateCommitments(kept->space, [&](std::vector<StoredCommitment>& items) {
            if (items == kept->after && kept->before != kept->after) items = kept->before;
          });
    });
    return;
  }
  const auto& proposal = std::get<LastCardAction::Proposal>(action->value);
  if (proposal.kept) {
    // A store that does not decode or open reads as empty: nothing is found, nothing
    // written.
    bool removed = false;
    quietly("undo keep", [&] {
      const auto store = MemoryStoreFactory::make(workspace_);
      const auto stored = store->commitments(proposal.space);
      if (std::find(stored.begin(), stored.end(), proposal.c) == stored.end()) return;
      store->removeCommitments(proposal.space, {proposal.c});
      removed = true;
    });
    if (!removed) return;
  } else {
    RejectionLedger(workspace_).undoLast(proposal.space, proposal.c.description);
  }
  // Staging touches only the queue; the row goes back to its place, not to the end.
  const PendingStore pending(workspace_, nullptr);
  quietly("restage", [&] {
    if (proposal.position) {
      pending.stageAt(proposal.space, proposal.c, *proposal.position);
    } else {
      pending.stage(proposal.space, {proposal.c});
    }
  });
}

bool ProposalReview::keepStale(const std::string& space, const std::string& description,
                               const std::string& today) {
  if (!Workspace::isValidSpaceId(space)) return false;
  std::vector<StoredCommitment> before, after;
  bool changed = false;
  // One read-modify-write under the store's lock, so nothing another process adds in
  // between is lost; a store that does not decode is left alone.
  quietly("keep stale", [&] {
    changed = MemoryStoreFactory::make(workspace_)
                  ->updateCommitments(space, [&](std::vector<StoredCommitment>& items) {
                    before = items;
                    for (auto& c : items) {
                      if (c.description != description || c.direction != "i_owe") continue;
                      c.dueDate = today;
                      c.triaged = true;
                    }
                    after = items;
                  });
  });
  // Undo puts the old dates back, only while the store still holds what was written.
  if (changed) last_ = LastCardAction::keptStale(space, std::move(before), std::move(after));
  return changed;
}

}  // namespace lumo
