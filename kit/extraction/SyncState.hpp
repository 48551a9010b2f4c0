#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// What a folder sync remembers of one file: metadata only, so an unchanged file costs no
// reading.
struct FileFingerprint {
  std::int64_t size = 0;  // bytes; 0 when unreadable
  double mtime = 0;       // st_mtim as seconds + nanoseconds / 1e9; 0 when unreadable
  std::optional<std::string> contentHash;  // only ever read from a state file
  // The space the file was filed into and when it was last read for proposals, so a
  // forget of the space or the day forgets that the file was read.
  std::optional<std::string> spaceID;
  std::optional<std::string> syncedAt;  // ISO-8601 UTC

  // Equal hashes when both have one; otherwise equal size and exactly equal mtime.
  bool matches(const FileFingerprint& other) const;
  bool operator==(const FileFingerprint&) const = default;
};

// The saved state of one watched folder, agent/sync-<slug>.json.
struct SyncState {
  int version = 1;
  std::string srcRoot;  // the folder's standardized path
  // The keyed hash of each file's standardized path (SyncStateStore::keyFor) → its
  // fingerprint; a file written before paths were hashed holds the paths themselves.
  std::map<std::string, FileFingerprint> files;
  std::optional<std::string> lastSync;  // the time text of the sync that saved it
  // How many files were left out for a name that is not UTF-8 when the person was last
  // told, so they are told again only when that changes.
  std::optional<int> unnamedFiles;
  // Set by syncs that read UTF-16 notes; a state without it was saved by one that skipped
  // them as unreadable.
  std::optional<bool> readsUtf16;
  bool operator==(const SyncState&) const = default;
};

// A snapshot against the last state: what to read now, and what to save after.
struct SyncDiff {
  std::vector<std::string> changed;    // ascending
  std::vector<std::string> unchanged;  // ascending
  SyncState next;
  bool operator==(const SyncDiff&) const = default;
};

void to_json(nlohmann::json& j, const FileFingerprint& f);
// Strict: "size" an integer and "mtime" a number; "contentHash", "spaceID" and
// "syncedAt" text when present.
// Throws otherwise.
void from_json(const nlohmann::json& j, FileFingerprint& f);
void to_json(nlohmann::json& j, const SyncState& s);
// Strict: "version" an integer, "srcRoot" text, "files" an object of fingerprints,
// "lastSync" text when present; "unnamedFiles" and "readsUtf16" read as absent unless an
// integer and a Boolean; unknown keys ignored. Throws otherwise.
void from_json(const nlohmann::json& j, SyncState& s);

}  // namespace lumo
