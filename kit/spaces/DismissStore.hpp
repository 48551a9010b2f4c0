#pragma once
#include <filesystem>
#include <set>
#include <string>
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The proposed-space tokens the operator turned down: agent/proposals-dismissed.json, a
// JSON array of lower-cased tokens in text order.
class DismissStore {
 public:
  explicit DismissStore(const Workspace& workspace);

  const std::filesystem::path& url() const { return url_; }

  // The dismissed tokens; a missing, unreadable or undecodable file gives none, and an
  // element that is not a token costs itself alone.
  std::set<std::string> load() const;
  // Adds the token lower-cased and rewrites the file atomically. A file that does not
  // decode, or holds an element that does not, is set aside first, never lost. Throws
  // lumo::Error.
  void add(const std::string& token) const;
  // Removes the token (lower-cased); true when it was there. A missing or undecodable
  // file is left as it is. Throws lumo::Error when the rewrite fails.
  bool remove(const std::string& token) const;
  // Both changes are read-modify-writes under the file's FileLock, so neither loses the
  // other's token.

 private:
  std::filesystem::path url_;
};

}  // namespace lumo
