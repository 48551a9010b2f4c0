#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include "kit/extraction/SyncState.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The per-folder bookkeeping of folder sync: agent/sync-<slug>.json, where the slug is
// Workspace::slug of the folder's standardized path (two folders with one slug share a
// file). Files are named by a keyed hash of their path, never by the path. Loading,
// snapshotting and saving run on the one sync task of a folder, so the file takes no lock.
class SyncStateStore {
 public:
  explicit SyncStateStore(Workspace workspace) : workspace_(std::move(workspace)) {}

  // Absolute, every link resolved, no "." or ".." and no trailing "/".
  static std::string standardize(const std::filesystem::path& path);
  // The same, or nullopt when the path's links cannot be resolved (a loop).
  static std::optional<std::string> resolve(const std::filesystem::path& path);
  // Whether `path` lies inside `root` (both standardized): whole components, so
  // "/a/notes2/x.md" is not inside "/a/notes".
  static bool isInside(const std::string& path, const std::string& root);

  // How the state names a file: DayJournal::sideFileName of its standardized path; nullopt
  // while sealing is required and there is no journal key (the file is then not kept).
  static std::optional<std::string> keyFor(const std::string& path);

  std::filesystem::path url(const std::filesystem::path& srcRoot) const;
  // The saved state (its version and srcRoot are not checked), files written under their
  // plain path renamed by keyFor (dropped when there is no key); a fresh one for the
  // folder when the file is missing or does not decode. Never fails.
  SyncState load(const std::filesystem::path& srcRoot) const;
  // The fingerprints of at most `limit` ".md" and ".txt" files (any letter case) under the
  // folder, hidden ones and every depth included, in enumeration order, keyed by
  // standardized path. Folder links are not followed; a file reached through a link that
  // leaves the folder, and a path that is not valid UTF-8, are left out (counted in
  // `unnamed` when given). Never fails: an unreadable folder gives an empty map.
  std::map<std::string, FileFingerprint> snapshot(const std::filesystem::path& srcRoot,
                                                  std::size_t limit,
                                                  std::size_t* unnamed = nullptr) const;
  // Writes the state atomically; a file there that does not decode is set aside first.
  // Throws lumo::Error.
  void save(const SyncState& state, const std::filesystem::path& srcRoot) const;

  // Drops, from every agent/sync-*.json, the files `drop` selects, renaming files still
  // named by their plain path by keyFor on the way (dropping them when there is no key),
  // and rewrites a state file only when it changed. A state file that does not decode, and
  // every set-aside copy of one, is deleted. `files` counts the files dropped;
  // `leftBehind` the state files that could not be changed.
  struct Removal {
    int files = 0;
    int leftBehind = 0;
  };
  Removal removeFiles(const std::function<bool(const FileFingerprint&)>& drop) const;
  // Renames every file still named by its plain path (removeFiles dropping none, and
  // deleting nothing); the files dropped because there is no key to name them.
  int hashPlainPaths() const;

 private:
  Removal rewriteStates(const std::function<bool(const FileFingerprint&)>& drop,
                        bool forgetting) const;

  Workspace workspace_;
};

// Compares a snapshot with the last saved state.
struct SyncPlanner {
  // A path is unchanged when the prior state holds it (under keyFor) with a matching
  // fingerprint, else changed; paths gone from the folder are in neither list and drop out
  // of `next`. `next` keys files by keyFor, keeps an unchanged file's space and sync time,
  // and leaves out a path keyFor cannot name.
  static SyncDiff plan(const std::map<std::string, FileFingerprint>& snapshot,
                       const SyncState& prior, const std::string& now);
};

}  // namespace lumo
