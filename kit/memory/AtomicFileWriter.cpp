#include "kit/memory/AtomicFileWriter.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/FileStamp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

struct Leftover {
  fs::path path;
  fs::file_time_type modified;
};

std::vector<Leftover> leftoversOf(const fs::path& target) {
  std::vector<Leftover> found;
  for (auto& path : leftoverTemporaries(target)) {
    std::error_code statError;
    auto modified = fs::last_write_time(path, statError);
    found.push_back({std::move(path), statError ? fs::file_time_type::min() : modified});
  }
  return found;
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// A folder as its entries last changed: creating, renaming or removing an entry sets the
// folder's change time to the current time, and nothing sets it back.
using FolderStamp = FileStamp;

// Targets whose folder held no leftover of theirs when it had the stamp kept here, in
// any process: a write killed later, here or elsewhere, created its temporary after that
// and so changed the stamp. Only a stamp older than the settling time is kept: the file
// system's clock is coarse, so an entry made in the same tick as the listing could leave
// a younger stamp unchanged.
std::mutex cleanMutex;
std::unordered_map<std::string, FolderStamp>& cleanFolders() {
  static std::unordered_map<std::string, FolderStamp> clean;
  return clean;
}

bool knownClean(const fs::path& target, const FolderStamp& stamp) {
  std::lock_guard lock(cleanMutex);
  const auto it = cleanFolders().find(target.string());
  return it != cleanFolders().end() && it->second == stamp;
}

void rememberClean(const fs::path& target, const FolderStamp& stamp,
                   std::chrono::system_clock::time_point listedFrom) {
  if (!stamp.settledBy(target, listedFrom)) return;
  std::lock_guard lock(cleanMutex);
  if (cleanFolders().size() >= 4096) cleanFolders().clear();  // bounded; a miss only lists
  cleanFolders()[target.string()] = stamp;
}

}  // namespace

bool AtomicFileWriter::write(std::string_view bytes, const fs::path& target) {
  try {
    writeFileAtomically(target, bytes);
    return true;
  } catch (const std::exception& e) {
    log("memory", "atomic write failed for " + target.filename().string() + ": " + e.what());
    return false;
  }
}

void AtomicFileWriter::recoverIfNeeded(const fs::path& target, const Validator& isComplete) {
  // The common case stats the folder, or lists it once it changed, and takes no lock. The
  // clock is read before the stamp, so a stamp kept is older than the listing by the
  // settling time at least.
  const auto listedFrom = std::chrono::system_clock::now();
  const auto stamp =
      FileStamp::of(target.parent_path().empty() ? fs::path(".") : target.parent_path());
  if (stamp && knownClean(target, *stamp)) return;
  if (leftoversOf(target).empty()) {
    if (stamp) rememberClean(target, *stamp, listedFrom);
    return;
  }
  try {
    FileLock::Guard guard(target);
    // Unlocked, a leftover could be another writer's live temporary: promoting or
    // removing it would fail that write. The next read under the lock resolves it.
    if (!guard.locked()) {
      log("memory", "recovery of " + target.filename().string() + " waits: no lock");
      return;
    }
    recoverHoldingLock(target, isComplete);
  } catch (const std::exception& e) {
    log("memory", "recovery of " + target.filename().string() + " failed: " + e.what());
  }
}

void AtomicFileWriter::recoverHoldingLock(const fs::path& target, const Validator& isComplete) {
  auto leftovers = leftoversOf(target);
  if (leftovers.empty()) return;

  // Only a leftover that holds a whole file of the target's format may replace it; a
  // torn one would turn good data into a damaged file. The newest complete one wins.
  const Leftover* best = nullptr;
  for (const auto& leftover : leftovers) {
    auto bytes = readFile(leftover.path);
    if (!bytes || !isComplete(*bytes)) continue;
    if (!best || leftover.modified > best->modified ||
        (leftover.modified == best->modified && leftover.path > best->path)) {
      best = &leftover;
    }
  }
  for (const auto& leftover : leftovers) {
    if (&leftover != best) removeQuietly(leftover.path);
  }
  if (!best) {
    log("memory", "discarded " + std::to_string(leftovers.size()) + " unfinished write(s) of " +
                      target.filename().string());
    return;
  }
  std::error_code ec;
  fs::rename(best->path, target, ec);
  if (ec) {
    // Kept in place: the next recovery tries again.
    log("memory", "could not recover " + target.filename().string() + ": " + ec.message());
  } else {
    log("memory", "recovered an interrupted write of " + target.filename().string());
  }
}

void AtomicFileWriter::removeLeftovers(const fs::path& target) {
  removeLeftoverTemporaries(target);
}

bool AtomicFileWriter::isJsonDocument(std::string_view bytes) {
  return parseJson(bytes).has_value();
}

bool AtomicFileWriter::isJsonArray(std::string_view bytes) {
  auto parsed = parseJson(bytes);
  return parsed && parsed->is_array();
}

}  // namespace lumo
