#include "kit/memory/MemoryStoreFactory.hpp"

#include <sys/stat.h>
#include <cerrno>

#include "kit/base/Error.hpp"
#include "kit/base/Log.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoreConfig.hpp"

namespace lumo {
namespace {

// Only a definite "no such file" means there is no database yet.
bool databaseExists(const std::filesystem::path& db) {
  struct stat st {};
  return ::lstat(db.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// The memory while brain.db does not open: nothing to read, nowhere to write.
class UnavailableMemoryStore final : public MemoryStore {
 public:
  explicit UnavailableMemoryStore(std::string reason) : reason_(std::move(reason)) {}
  void addCommitments(const std::optional<std::string>&,
                      const std::vector<StoredCommitment>& items) override {
    if (!items.empty()) refuse();
  }
  std::vector<StoredCommitment> commitments(const std::string&) override { return {}; }
  std::vector<StoredCommitment> globalCommitments() override { return {}; }
  void replaceCommitments(const std::optional<std::string>&,
                          const std::vector<StoredCommitment>&) override {
    refuse();
  }

 private:
  [[noreturn]] void refuse() const { throw Error(reason_); }
  std::string reason_;
};

}  // namespace

std::shared_ptr<MemoryStore> MemoryStoreFactory::makeForReading(const Workspace& workspace) {
  try {
    return make(workspace);
  } catch (const std::exception& e) {
    return std::make_shared<UnavailableMemoryStore>(e.what());
  }
}

std::shared_ptr<MemoryStore> MemoryStoreFactory::make(const Workspace& workspace) {
  if (StoreConfig::load(workspace).backend == StoreBackend::sqlite) {
    const auto db = workspace.agentDir() / "brain.db";
    try {
      return std::make_shared<SQLiteMemoryStore>(workspace);
    } catch (const std::exception& e) {
      // Writing to the files while brain.db holds the memory would split it in two: the
      // database never reads what went to the files. Sampled after the failed open, so a
      // database another process created meanwhile counts.
      if (databaseExists(db)) {
        log("memory", std::string("brain.db did not open; nothing was written: ") + e.what());
        throw Error(std::string("the memory database brain.db did not open: ") + e.what());
      }
      log("memory",
          std::string("brain.db could not be created, using the JSON files: ") + e.what());
    }
  }
  return std::make_shared<FileMemoryStore>(workspace);
}

}  // namespace lumo
