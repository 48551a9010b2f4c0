/*
 * Lists a folder's text files with their size and time, compares them with the saved state and
 * writes the new state back. A sync goes through load, snapshot, plan and save in that order, and
 * the plan's `next` is what gets saved. Paths are standardized before they are compared or hashed,
 * because the key and the state file's name both depend on the exact text. Forgetting and the
 * renaming of old plain-path keys share one pass over all the state files in the agent folder.
 */
#include "kit/extraction/SyncStateStore.hpp"

#include <sys/stat.h>

#include <system_error>
#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/perception/DayJournal.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// Only the part after the last dot counts: "b.TXT" passes and "notes.md.bak" does not. Only ASCII
// letters are lowered, so the result does not depend on the locale.
bool isTextFileName(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  if (ext.size() != 2 && ext.size() != 3) return false;
  std::string lower(ext);
  for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return lower == "md" || lower == "txt";
}

// Asks for metadata without opening the file, so a pipe cannot block it. A file that vanishes
// after being listed keeps zeros and still gets an entry.
FileFingerprint fingerprintOf(const std::string& path) {
  FileFingerprint f;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    f.size = static_cast<std::int64_t>(st.st_size);
    // Near 1.75e9 seconds a double moves in steps of about 0.24 microseconds, so times closer
    // together than that can come out equal.
    f.mtime =
        static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
  }
  return f;
}

// Gives nullopt alike for a missing, unreadable, malformed or mistyped file. A caller that must
// tell missing from damaged checks for existence itself, as save does.
std::optional<SyncState> decode(const fs::path& file) {
  const auto read = readJsonFile(file);
  if (!read.ok()) return std::nullopt;
  try {
    return read.value.get<SyncState>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A key written before paths were hashed: hashes never start with "/".
bool isPlainPath(const std::string& key) { return !key.empty() && key.front() == '/'; }

// Renames files kept under their plain path; drops those keyFor cannot name.
void renamePlainPaths(SyncState& state) {
  // Keys of a map cannot be changed in place, so a new one is built. If a plain path hashes to a
  // name that is also present, emplace keeps whichever came first.
  std::map<std::string, FileFingerprint> files;
  for (auto& [key, fingerprint] : state.files) {
    if (!isPlainPath(key)) {
      files.emplace(key, std::move(fingerprint));
    } else if (const auto hashed = SyncStateStore::keyFor(key)) {
      files.emplace(*hashed, std::move(fingerprint));
    }
  }
  state.files = std::move(files);
}

}  // namespace

// nullopt when the links of the path cannot be resolved (a loop).
std::optional<std::string> SyncStateStore::resolve(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  // Works for paths that do not exist as well: links are resolved in the part that exists and the
  // rest is appended.
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return std::nullopt;
  // "/a/notes/" becomes "/a/notes", while "/" alone is kept. isInside needs this, since it expects
  // the separator right after the root's text.
  std::string text = resolved.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string SyncStateStore::standardize(const fs::path& path) {
  if (auto resolved = resolve(path)) return *resolved;
  // Fallback for links that cannot be resolved: tidies the text only, so a relative path stays
  // relative.
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool SyncStateStore::isInside(const std::string& path, const std::string& root) {
  // "/" already ends in the separator, so the general test would look for a second one at index 1
  // and reject "/x.md".
  if (root == "/") return path.size() > 1 && path.front() == '/';
  // With root "/a/notes" (8 characters), "/a/notes2/x.md" has '2' at index 8 and fails. The size
  // test keeps that index in range and also rejects the root itself.
  return path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

std::optional<std::string> SyncStateStore::keyFor(const std::string& path) {
  return DayJournal::sideFileName(path);
}

fs::path SyncStateStore::url(const fs::path& srcRoot) const {
  return workspace_.agentDir() / ("sync-" + Workspace::slug(standardize(srcRoot)) + ".json");
}

SyncState SyncStateStore::load(const fs::path& srcRoot) const {
  if (auto state = decode(url(srcRoot))) {
    // Renames in memory only; the file keeps its plain paths until the next save or rewrite.
    renamePlainPaths(*state);
    return *state;
  }
  SyncState fresh;
  fresh.srcRoot = standardize(srcRoot);
  return fresh;
}

std::map<std::string, FileFingerprint> SyncStateStore::snapshot(const fs::path& srcRoot,
                                                                std::size_t limit,
                                                                std::size_t* unnamedOut) const {
  std::map<std::string, FileFingerprint> files;
  const std::string root = standardize(srcRoot);
  std::size_t unnamed = 0;
  std::error_code ec;
  // A missing folder sets `ec`, so the loop never starts and the map stays empty. A read error
  // later ends the walk with what was gathered so far.
  fs::recursive_directory_iterator it(srcRoot, fs::directory_options::skip_permission_denied, ec);
  // increment(ec) rather than ++, which throws on a read error.
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Counts kept files only. Stopping here also stops the count of unnamed files, which covers
    // just the entries visited.
    if (files.size() >= limit) break;
    const fs::path& item = it->path();
    const std::string name = item.filename().string();
    if (!isTextFileName(name)) continue;
    // A link that leaves the folder, or a loop that cannot be resolved, is not the folder's.
    const auto resolved = resolve(item);
    if (!resolved || !isInside(*resolved, root)) continue;
    const std::string& path = *resolved;
    // A path that is not UTF-8 cannot be a key of the state file.
    if (!text::isValidUtf8(path)) {
      ++unnamed;
      continue;
    }
    // Keyed by the resolved path, so a file and a link to it inside the folder make one entry.
    files.emplace(path, fingerprintOf(path));
  }
  if (unnamedOut) *unnamedOut = unnamed;
  return files;
}

void SyncStateStore::save(const SyncState& state, const fs::path& srcRoot) const {
  const fs::path file = url(srcRoot);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) throw Error("cannot create " + file.parent_path().string() + ": " + ec.message());
  // One save at a time, so what a killed one left is never another's live temporary.
  const FileLock::Guard guard(file);
  removeLeftoverTemporaries(file);
  // symlink_status does not follow links, so even a dangling link counts as something in the way.
  // A missing file skips this and goes straight to the write.
  if (fs::exists(fs::symlink_status(file, ec)) && !decode(file)) {
    // Failing here stops the save, so the undecodable file is not overwritten.
    if (!setAsideCorrupt(file, "spaces")) {
      throw Error("cannot set aside the undecodable " + file.filename().string());
    }
  }
  writeFileAtomically(file, toPrettyJson(Json(state)));
}

SyncStateStore::Removal SyncStateStore::rewriteStates(
    const std::function<bool(const FileFingerprint&)>& drop, bool forgetting) const {
  Removal removal;
  std::error_code ec;
  for (fs::directory_iterator it(workspace_.agentDir(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const fs::path file = it->path();
    const std::string name = file.filename().string();
    if (!name.starts_with("sync-")) continue;
    std::error_code typeError;
    // Links are not followed, so one named like a state file is neither rewritten nor deleted.
    if (!fs::is_regular_file(fs::symlink_status(file, typeError))) continue;
    // A state or a set-aside copy that does not decode may hold any path: a forget takes
    // it (a sync only sets one aside, and only before writing over it).
    const bool setAside = text::contains(name, ".json.corrupt-");
    if (!setAside && file.extension() != ".json") continue;
    auto state = setAside ? std::nullopt : decode(file);
    if (!state) {
      if (forgetting && !fs::remove(file, typeError)) ++removal.leftBehind;
      continue;
    }
    // Copied before renaming, so the comparison below notices a renamed key as well as a dropped
    // file.
    const auto before = state->files;
    renamePlainPaths(*state);
    std::erase_if(state->files, [&](const auto& item) { return drop(item.second); });
    if (state->files == before) continue;
    for (const auto& [key, fingerprint] : before) {
      // Looks the file up under its new name, so a rename is not counted as a drop. With
      // "/o/wombat.md" renamed and "h1" dropped, the count is 1.
      const auto named = isPlainPath(key) ? keyFor(key) : key;
      if (!named || !state->files.count(*named)) ++removal.files;
    }
    try {
      // A failed write is logged and counted, and the remaining state files are still handled.
      writeFileAtomically(file, toPrettyJson(Json(*state)));
    } catch (const std::exception& e) {
      log("privacy", std::string("a folder-sync state was not rewritten: ") + e.what());
      ++removal.leftBehind;
    }
  }
  return removal;
}

SyncStateStore::Removal SyncStateStore::removeFiles(
    const std::function<bool(const FileFingerprint&)>& drop) const {
  return rewriteStates(drop, true);
}

int SyncStateStore::hashPlainPaths() const {
  // Nothing is selected for dropping, so the count holds only plain paths that no key could name.
  return rewriteStates([](const FileFingerprint&) { return false; }, false).files;
}

SyncDiff SyncPlanner::plan(const std::map<std::string, FileFingerprint>& snapshot,
                           const SyncState& prior, const std::string& now) {
  SyncDiff diff;
  diff.next.version = 1;
  diff.next.srcRoot = prior.srcRoot;
  diff.next.lastSync = now;
  for (const auto& [path, fingerprint] : snapshot) {
    const auto key = SyncStateStore::keyFor(path);
    // Without a key the file cannot be looked up, so it counts as changed on every sync.
    const auto known = key ? prior.files.find(*key) : prior.files.end();
    const bool same = known != prior.files.end() && known->second.matches(fingerprint);
    (same ? diff.unchanged : diff.changed).push_back(path);
    if (!key) continue;
    FileFingerprint next = fingerprint;
    // A changed file starts with no space and no sync time, since the old ones describe an earlier
    // reading.
    if (same) {
      next.spaceID = known->second.spaceID;
      next.syncedAt = known->second.syncedAt;
    }
    diff.next.files.emplace(*key, std::move(next));
  }
  return diff;
}

}  // namespace lumo
