#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Error.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// A failed save of the file store: domain "FileMemoryStore", code 1, description
// "atomic write failed for commitments.json".
class FileMemoryStoreError : public Error {
 public:
  FileMemoryStoreError(int code, const std::string& description)
      : Error(description), code_(code) {}
  static constexpr const char* domain = "FileMemoryStore";
  int code() const { return code_; }

 private:
  int code_;
};

// The default memory store: one JSON file per scope, spaces/<id>/commitments.json and
// agent/commitments.json, each guarded by its FileLock on writes. A cheap value; what is
// on disk is the truth. Reads never throw (a broken file reads as empty); writes throw.
// A file that exists but does not decode is set aside as "<name>.corrupt-<stamp>"
// before it is written over, never lost.
class FileMemoryStore : public MemoryStore {
 public:
  explicit FileMemoryStore(Workspace workspace);

  const Workspace& workspace() const { return workspace_; }

  // The scope's file. Throws lumo::Error for an unsafe space id.
  std::filesystem::path fileFor(const std::optional<std::string>& space) const;

  void addCommitments(const std::optional<std::string>& space,
                      const std::vector<StoredCommitment>& items) override;
  std::vector<StoredCommitment> commitments(const std::string& space) override;
  std::vector<StoredCommitment> globalCommitments() override;
  void replaceCommitments(const std::optional<std::string>& space,
                          const std::vector<StoredCommitment>& items) override;
  void removeCommitments(const std::optional<std::string>& space,
                         const std::vector<StoredCommitment>& items) override;
  int removeCommitments(const std::optional<std::string>& space, const Selector& drop) override;
  // One read-modify-write under the file's lock: `change` edits the scope's list, which is
  // written back only when it differs. A file that does not decode is left untouched.
  // True when it wrote. Throws lumo::Error for an unsafe space id or a failed write.
  bool updateCommitments(const std::optional<std::string>& space, const Change& change) override;

 private:
  std::vector<StoredCommitment> readScope(const std::optional<std::string>& space);
  Workspace workspace_;
};

}  // namespace lumo
