#pragma once
#include <filesystem>
#include <string>
#include <vector>
#include "kit/base/Json.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// A tombstone: the operator rejected this commitment, so it is never proposed again.
struct RejectedCommitment {
  std::string key;  // the commitment key "<space>|<description>"
  std::string at;   // when it was rejected, as the caller supplied it

  bool operator==(const RejectedCommitment&) const = default;
};

void to_json(Json& j, const RejectedCommitment& r);
// Strict: throws when key or at is missing or not text.
void from_json(const Json& j, RejectedCommitment& r);

// agent/commitment-rejections.json: tombstones in the order they were added. Nothing
// compacts it; it shrinks only through undoLast and remove. Nothing throws.
class RejectionLedger {
 public:
  explicit RejectionLedger(const Workspace& workspace);

  const std::filesystem::path& url() const { return url_; }

  void reject(const std::string& space, const std::string& description,
              const std::string& at) const;
  std::vector<RejectedCommitment> all() const;
  // The descriptions rejected in the space, in file order, duplicates kept.
  std::vector<std::string> rejectedDescriptions(const std::string& space) const;
  // Removes the latest tombstone of the commitment. Always rewrites the file (creating
  // "[]" when it was missing).
  void undoLast(const std::string& space, const std::string& description) const;

  // Each returns how many tombstones it changed and writes only when that is not zero.
  int remove(const std::string& space) const;
  int rekey(const std::string& fromSpace, const std::string& toSpace) const;
  int migrate(const std::string& description, const std::string& fromSpace,
              const std::string& toSpace) const;
  int rekeyDescription(const std::string& space, const std::string& from,
                       const std::string& to) const;

 private:
  std::filesystem::path url_;
};

}  // namespace lumo
