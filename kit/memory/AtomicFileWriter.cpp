#include "kit/memory/AtomicFileWriter.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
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
  // The common case lists one folder and takes no lock.
  if (leftoversOf(target).empty()) return;
  try {
    FileLock::withLock(target, [&] { recoverHoldingLock(target, isComplete); });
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
