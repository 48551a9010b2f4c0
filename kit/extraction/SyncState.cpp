/*
 * Decides whether two fingerprints describe the same file content and converts fingerprints and
 * sync states to and from JSON. Reading a state reads each of its fingerprints in turn, and an
 * error in any of them fails the whole state.
 */
#include "kit/extraction/SyncState.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/StrictJson.hpp"

namespace lumo {

bool FileFingerprint::matches(const FileFingerprint& other) const {
  // A shared hash outweighs size and time: {1, 5.5, "h"} matches {2, 6.5, "h"}. With a hash on one
  // side only, size and mtime decide.
  if (contentHash && other.contentHash) return *contentHash == *other.contentHash;
  return size == other.size && mtime == other.mtime;
}

void to_json(Json& j, const FileFingerprint& f) {
  j = Json::object();
  j["size"] = f.size;
  j["mtime"] = f.mtime;
  putOptional(j, "contentHash", f.contentHash);
  putOptional(j, "spaceID", f.spaceID);
  putOptional(j, "syncedAt", f.syncedAt);
}

void from_json(const Json& j, FileFingerprint& f) {
  const auto size = exactInteger<std::int64_t>(strict::member(j, "size"));
  const Json& mtime = strict::member(j, "mtime");
  if (!size || !mtime.is_number()) throw Error("mistyped fingerprint");
  f.size = *size;
  f.mtime = mtime.get<double>();
  f.contentHash = strict::optionalString(j, "contentHash");
  f.spaceID = strict::optionalString(j, "spaceID");
  f.syncedAt = strict::optionalString(j, "syncedAt");
}

void to_json(Json& j, const SyncState& s) {
  j = Json::object();
  j["version"] = s.version;
  j["srcRoot"] = s.srcRoot;
  Json files = Json::object();
  for (const auto& [path, fingerprint] : s.files) files[path] = fingerprint;
  j["files"] = std::move(files);
  putOptional(j, "lastSync", s.lastSync);
  putOptional(j, "unnamedFiles", s.unnamedFiles);
  putOptional(j, "readsUtf16", s.readsUtf16);
}

void from_json(const Json& j, SyncState& s) {
  const auto version = exactInteger<int>(strict::member(j, "version"));
  const Json& srcRoot = strict::member(j, "srcRoot");
  const Json& files = strict::member(j, "files");
  if (!version || !srcRoot.is_string() || !files.is_object()) throw Error("mistyped sync state");
  s.version = *version;
  s.srcRoot = srcRoot.get<std::string>();
  s.files.clear();
  // A bad fingerprint throws out of this loop, so decode() reports the file as undecodable and no
  // half-filled state is used.
  for (const auto& [path, fingerprint] : files.items()) {
    s.files.emplace(path, fingerprint.get<FileFingerprint>());
  }
  s.lastSync = strict::optionalString(j, "lastSync");
  // Read leniently because a mistyped value here costs at most a repeated notice or another read
  // of UTF-16 notes, not every fingerprint.
  s.unnamedFiles = getOptional<int>(j, "unnamedFiles");
  s.readsUtf16 = getOptional<bool>(j, "readsUtf16");
}

}  // namespace lumo
