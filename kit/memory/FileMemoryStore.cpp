/*
 * Keeps each scope's commitments in a JSON file. Reads first settle what an interrupted write left
 * behind, then decode the file. Writers do their work under the file's lock: they deal with
 * leftovers, load the current list, encode the new one, set a damaged file aside and save
 * atomically. Encoding comes before setting aside, so a list that fails to encode leaves the file
 * as it was. Adding has a shortcut that appends to the stored bytes without decoding them.
 */
#include "kit/memory/FileMemoryStore.hpp"

#include <system_error>

#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/memory/AtomicFileWriter.hpp"
#include "kit/memory/CommitmentFile.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

// Called with the file's lock held. Throws a plain Error when the folder cannot be made and a
// FileMemoryStoreError when the write fails.
void saveBytes(const fs::path& file, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw Error("cannot create " + file.parent_path().string() + ": " + ec.message());
  if (!AtomicFileWriter::write(bytes, file)) {
    throw FileMemoryStoreError(1, "atomic write failed for " + file.filename().string());
  }
  // Remembers the bytes just written under their stamp, so the next add in this process can skip
  // the shape check. Without a stamp nothing is remembered and that add checks the list itself.
  if (auto stamp = CommitmentFile::stampOf(file)) CommitmentFile::rememberList(file, *stamp, bytes);
}

// An empty string counts as blank too.
bool isBlank(std::string_view bytes) {
  return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

FileMemoryStore::FileMemoryStore(Workspace workspace) : workspace_(std::move(workspace)) {}

fs::path FileMemoryStore::fileFor(const std::optional<std::string>& space) const {
  if (!space) return workspace_.agentDir() / "commitments.json";
  return workspace_.spaceDir(*space) / "commitments.json";
}

std::vector<StoredCommitment> FileMemoryStore::readScope(const std::optional<std::string>& space) {
  // Checked before fileFor, which throws for an unsafe id: a read answers with an empty list
  // instead.
  if (space && !Workspace::isValidSpaceId(*space)) return {};
  const auto file = fileFor(space);
  // No lock is held here, unlike in the writers, which call recoverHoldingLock from inside it.
  AtomicFileWriter::recoverIfNeeded(file, CommitmentFile::isComplete);
  return CommitmentFile::read(file);
}

void FileMemoryStore::addCommitments(const std::optional<std::string>& space,
                                     const std::vector<StoredCommitment>& items) {
  // Returns before the path is built, so adding nothing creates no folder, file or lock.
  if (items.empty()) return;
  const auto file = fileFor(space);
  FileLock::withLock(file, [&] {
    AtomicFileWriter::recoverHoldingLock(file, CommitmentFile::isComplete);
    // One read and one write: the stored records are checked for shape (unless this
    // process wrote or read this very version) and kept as bytes rather than decoded and
    // encoded again.
    auto existing = CommitmentFile::readSnapshot(file);
    // Stays unset when the file is absent, is not a proper list or cannot be appended to; the
    // slower path below then decodes and encodes everything.
    std::optional<std::string> bytes;
    if (existing && (CommitmentFile::knownList(file, existing->stamp, existing->bytes) ||
                     CommitmentFile::isList(existing->bytes))) {
      bytes = CommitmentFile::appended(existing->bytes, items);
    }
    if (!bytes) {
      // Not a clean list: the records that decode stay, and the file is set aside first
      // so the ones that do not are kept too.
      auto loaded = existing ? CommitmentFile::Loaded{} : CommitmentFile::load(file);
      // Blank bytes are an empty list and not damage, so nothing is set aside for them. With no
      // snapshot at all, load has already judged the file.
      if (existing && !isBlank(existing->bytes)) {
        // No result means that nothing could be read as a list. Otherwise the good records stay: a
        // file holding one, a bad record and three, with four added, is saved as one, three, four.
        auto list = decodeCommitmentRecords(existing->bytes);
        loaded.damaged = !list;
        if (list) loaded.items = std::move(list->records), loaded.setAside = list->setAside;
      }
      auto all = loaded.items;
      all.insert(all.end(), items.begin(), items.end());
      bytes = encodeCommitmentList(all);
      CommitmentFile::setAsideIfDamaged(file, loaded);
    }
    saveBytes(file, *bytes);
  });
}

std::vector<StoredCommitment> FileMemoryStore::commitments(const std::string& space) {
  return readScope(space);
}

std::vector<StoredCommitment> FileMemoryStore::globalCommitments() {
  return readScope(std::nullopt);
}

void FileMemoryStore::replaceCommitments(const std::optional<std::string>& space,
                                         const std::vector<StoredCommitment>& items) {
  const auto file = fileFor(space);
  FileLock::withLock(file, [&] {
    // A leftover left in place would later be rolled forward over this replacement.
    AtomicFileWriter::removeLeftovers(file);
    const std::string bytes = encodeCommitmentList(items);
    // Loaded only to learn whether the old file must be kept aside; its records are not used.
    CommitmentFile::setAsideIfDamaged(file, CommitmentFile::load(file));
    saveBytes(file, bytes);
  });
}

bool FileMemoryStore::updateCommitments(const std::optional<std::string>& space,
                                        const Change& change) {
  const auto file = fileFor(space);
  return FileLock::withLock(file, [&] {
    AtomicFileWriter::recoverHoldingLock(file, CommitmentFile::isComplete);
    const auto loaded = CommitmentFile::load(file);
    if (loaded.unreadable) noteUnreadable(file, "memory");
    // Gives up without writing, where an add would set a damaged file aside and start afresh. A
    // list with only some bad records is not damaged in this sense and goes on.
    if (loaded.damaged || loaded.unreadable) return false;
    // A copy, so that the edited list can be compared with the loaded one and an edit that changes
    // nothing costs no write.
    auto items = loaded.items;
    change(items);
    if (items == loaded.items) return false;
    const std::string bytes = encodeCommitmentList(items);
    CommitmentFile::setAsideIfDamaged(file, loaded);
    saveBytes(file, bytes);
    return true;
  });
}

void FileMemoryStore::removeCommitments(const std::optional<std::string>& space,
                                        const std::vector<StoredCommitment>& items) {
  if (items.empty()) return;
  const auto file = fileFor(space);
  FileLock::withLock(file, [&] {
    AtomicFileWriter::recoverHoldingLock(file, CommitmentFile::isComplete);
    // The file itself, never a kept decode: a write must not restore an older list.
    auto loaded = CommitmentFile::load(file);
    // When nothing matched, the file is left exactly as it is, bad records included.
    if (!removeEach(loaded.items, items)) return;
    const std::string bytes = encodeCommitmentList(loaded.items);
    CommitmentFile::setAsideIfDamaged(file, loaded);
    saveBytes(file, bytes);
  });
}

int FileMemoryStore::removeCommitments(const std::optional<std::string>& space,
                                       const Selector& drop) {
  // An unsafe id removes nothing and gives 0, whereas the overload that takes a list lets fileFor
  // throw.
  if (space && !Workspace::isValidSpaceId(*space)) return 0;
  const auto file = fileFor(space);
  return FileLock::withLock(file, [&] {
    AtomicFileWriter::recoverHoldingLock(file, CommitmentFile::isComplete);
    auto loaded = CommitmentFile::load(file);
    // The selector runs while the lock is held, so a slow one delays other writers of this scope.
    const auto removed = static_cast<int>(std::erase_if(loaded.items, drop));
    if (removed == 0) return removed;
    const std::string bytes = encodeCommitmentList(loaded.items);
    CommitmentFile::setAsideIfDamaged(file, loaded);
    saveBytes(file, bytes);
    return removed;
  });
}

}  // namespace lumo
