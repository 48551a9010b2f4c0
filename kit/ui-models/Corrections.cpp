#include "kit/ui-models/Corrections.hpp"

#include <algorithm>
#include <system_error>

#include "kit/base/FileLock.hpp"
#include "kit/base/Log.hpp"
#include "kit/memory/AtomicFileWriter.hpp"
#include "kit/memory/CommitmentFile.hpp"
#include "kit/memory/FileMemoryStore.hpp"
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
  if (space == to) return;
  try {
    FileMemoryStore store(workspace_);
    SpaceMaintenance::refileCommitment(description, space, to, workspace_, store,
                                       /*reattributeJournal=*/true);
  } catch (const std::exception& e) {
    log("corrections", std::string("refile failed: ") + e.what());
  }
}

void MemoryCorrectionSink::editCommitments(
    const std::string& space, const std::function<bool(std::vector<StoredCommitment>&)>& edit) {
  if (!Workspace::isValidSpaceId(space)) return;
  const auto file = workspace_.spaceDir(space) / "commitments.json";
  // No space folder: nothing to edit, and taking the lock would create one.
  std::error_code ec;
  if (!std::filesystem::is_directory(file.parent_path(), ec)) return;
  FileLock::Guard guard(file);
  AtomicFileWriter::recoverHoldingLock(file, CommitmentFile::isComplete);
  auto loaded = CommitmentFile::load(file);
  // An undecodable file reads as empty; writing that back would lose every commitment.
  if (loaded.damaged) {
    log("corrections", "left " + file.string() + " alone: it does not decode");
    return;
  }
  if (!edit(loaded.items)) return;
  if (!AtomicFileWriter::write(encodeCommitmentList(loaded.items), file)) {
    log("corrections", "could not write " + file.string());
    return;
  }
  if (auto stamp = CommitmentFile::stampOf(file)) CommitmentFile::rememberList(file, *stamp);
}

void MemoryCorrectionSink::removeFact(const std::string& space, const std::string& description) {
  if (!Workspace::isValidSpaceId(space)) return;
  editCommitments(space, [&](std::vector<StoredCommitment>& items) {
    const auto before = items.size();
    std::erase_if(items, [&](const StoredCommitment& c) { return c.description == description; });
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
    if (edited == items) return false;
    items = std::move(edited);
    return true;
  });
}

}  // namespace lumo
