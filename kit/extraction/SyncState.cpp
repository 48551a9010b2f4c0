#include "kit/extraction/SyncState.hpp"

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"

namespace lumo {
namespace {

const Json& required(const Json& j, const char* key) {
  if (!j.is_object()) throw Error("not an object");
  auto it = j.find(key);
  if (it == j.end()) throw Error(std::string("missing ") + key);
  return *it;
}

std::optional<std::string> optionalText(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (!it->is_string()) throw Error(std::string(key) + " is not text");
  return it->get<std::string>();
}

}  // namespace

bool FileFingerprint::matches(const FileFingerprint& other) const {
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
  const auto size = exactInteger<std::int64_t>(required(j, "size"));
  const Json& mtime = required(j, "mtime");
  if (!size || !mtime.is_number()) throw Error("mistyped fingerprint");
  f.size = *size;
  f.mtime = mtime.get<double>();
  f.contentHash = optionalText(j, "contentHash");
  f.spaceID = optionalText(j, "spaceID");
  f.syncedAt = optionalText(j, "syncedAt");
}

void to_json(Json& j, const SyncState& s) {
  j = Json::object();
  j["version"] = s.version;
  j["srcRoot"] = s.srcRoot;
  Json files = Json::object();
  for (const auto& [path, fingerprint] : s.files) files[path] = fingerprint;
  j["files"] = std::move(files);
  putOptional(j, "lastSync", s.lastSync);
}

void from_json(const Json& j, SyncState& s) {
  const auto version = exactInteger<int>(required(j, "version"));
  const Json& srcRoot = required(j, "srcRoot");
  const Json& files = required(j, "files");
  if (!version || !srcRoot.is_string() || !files.is_object()) throw Error("mistyped sync state");
  s.version = *version;
  s.srcRoot = srcRoot.get<std::string>();
  s.files.clear();
  for (const auto& [path, fingerprint] : files.items()) {
    s.files.emplace(path, fingerprint.get<FileFingerprint>());
  }
  s.lastSync = optionalText(j, "lastSync");
}

}  // namespace lumo
