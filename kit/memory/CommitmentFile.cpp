#include "kit/memory/CommitmentFile.hpp"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

#include "kit/base/DecodedFiles.hpp"
#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/JsonList.hpp"
#include "kit/memory/AtomicFileWriter.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

struct KnownList {
  CommitmentFile::Stamp stamp;
  std::optional<std::size_t> digest;  // of the bytes, where the stamp alone could hide an edit
};

std::mutex knownMutex;
std::map<std::string, KnownList>& knownLists() {
  static std::map<std::string, KnownList> known;
  return known;
}

std::size_t digestOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

void remember(const fs::path& file, const CommitmentFile::Stamp& stamp, std::size_t digest,
              std::chrono::system_clock::time_point statFrom) {
  KnownList known{stamp, std::nullopt};
  if (stamp.blurs(file) || !stamp.settledBy(file, statFrom)) known.digest = digest;
  std::lock_guard lock(knownMutex);
  knownLists()[file.string()] = known;
}

}  // namespace

std::optional<CommitmentFile::Snapshot> CommitmentFile::readSnapshot(const fs::path& file) {
  struct stat st {};
  auto bytes = readFile(file, &st);
  if (!bytes) return std::nullopt;
  return Snapshot{std::move(*bytes), FileStamp::of(file, st)};
}

std::optional<CommitmentFile::Stamp> CommitmentFile::stampOf(const fs::path& file) {
  return FileStamp::of(file);
}

bool CommitmentFile::knownList(const fs::path& file, const Stamp& stamp, std::string_view bytes) {
  std::optional<std::size_t> digest;
  {
    std::lock_guard lock(knownMutex);
    auto it = knownLists().find(file.string());
    if (it == knownLists().end() || !(it->second.stamp == stamp)) return false;
    digest = it->second.digest;
  }
  // Where the stamp could hide an edit of the same size, only the bytes tell.
  return !digest || *digest == digestOf(bytes);
}

void CommitmentFile::rememberList(const fs::path& file, const Stamp& stamp,
                                  std::string_view bytes) {
  // The stamp was taken before now: a version not settled by now was not settled then.
  remember(file, stamp, digestOf(bytes), std::chrono::system_clock::now());
}

std::vector<StoredCommitment> CommitmentFile::read(const fs::path& file) {
  // About 5,000 records as the writer frames them (8 MB decoded): a workspace past that
  // keeps what fits and decodes the rest at each read rather than holding it all at rest.
  static DecodedFiles<std::vector<StoredCommitment>> decodedFiles(std::size_t{8} << 20);
  std::optional<Stamp> decoded;
  bool whole = false;
  std::size_t digest = 0;
  const auto readFrom = std::chrono::system_clock::now();
  const auto decode = [&](std::string_view bytes) -> std::optional<std::vector<StoredCommitment>> {
    digest = digestOf(bytes);
    auto list = decodeCommitmentRecords(bytes);
    if (!list) return std::nullopt;
    if (list->setAside > 0) reportSetAside("memory", file, bytes.size(), list->setAside);
    whole = list->setAside == 0;
    return std::move(list->records);
  };
  auto items = decodedFiles.read(file, decode, &decoded);
  if (!items) return {};
  if (whole && decoded && decoded->size > 0) remember(file, *decoded, digest, readFrom);
  return std::move(*items);
}

CommitmentFile::Loaded CommitmentFile::load(const fs::path& file) {
  auto bytes = readFile(file);
  if (!bytes) {
    Loaded none;
    none.unreadable = existsAtAll(file);
    return none;
  }
  auto list = decodeCommitmentRecords(*bytes);
  if (!list) return {{}, true};
  if (list->setAside > 0) reportSetAside("memory", file, bytes->size(), list->setAside);
  return {std::move(list->records), false, list->setAside};
}

void CommitmentFile::setAsideIfDamaged(const fs::path& file, const Loaded& loaded) {
  if (!loaded.keepsBytes()) return;
  if (loaded.unreadable) {
    noteUnreadable(file, "memory");
    throw Error(file.filename().string() + " cannot be read; refusing to write over it");
  }
  if (setAsideCorrupt(file, "memory")) return;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return;  // gone meanwhile: nothing to lose
  throw Error(file.filename().string() +
              " does not decode and could not be set aside; "
              "refusing to write over it");
}

bool CommitmentFile::isList(std::string_view bytes) { return isCommitmentList(bytes); }

bool CommitmentFile::isComplete(std::string_view bytes) { return isList(bytes); }

std::optional<std::string> CommitmentFile::appended(std::string_view existing,
                                                    const std::vector<StoredCommitment>& items) {
  const std::string tail = encodeCommitmentList(items);
  // The encoder writes "[]" or "[\n" + elements + "\n]"; in that framing the new elements
  // splice in before the closing bracket.
  if (existing == "[]" || items.empty()) return items.empty() ? std::string(existing) : tail;
  // The splice needs an element before the closing bracket; a hand-edited "[\n\n]" has
  // none and would become "[\n,…", so it takes the decoding path below.
  const bool framed = existing.size() >= 4 && existing.substr(0, 2) == "[\n" &&
                      existing.substr(existing.size() - 2) == "\n]";
  if (framed && existing[existing.find_last_not_of(" \t\r\n", existing.size() - 2)] == '}') {
    std::string out;
    out.reserve(existing.size() + tail.size());
    out.append(existing.substr(0, existing.size() - 2));
    out.append(",\n");
    out.append(std::string_view(tail).substr(2, tail.size() - 4));
    out.append("\n]");
    return out;
  }
  auto list = decodeCommitmentList(existing);
  if (!list) return std::nullopt;
  list->insert(list->end(), items.begin(), items.end());
  return encodeCommitmentList(*list);
}

}  // namespace lumo
