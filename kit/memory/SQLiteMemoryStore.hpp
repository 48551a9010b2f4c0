#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Error.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"

struct sqlite3;

namespace lumo {

// The memory store in one SQLite database (agent/brain.db by default): a row per
// commitment, the space in a column (NULL for the global scope), ascending id as stored
// order, and an FTS5 index (unicode61: case- and accent-insensitive) over descriptions
// for word-prefix search. Write-ahead log, 5 s busy timeout, one transaction per write.
//
// One object owns one connection; share it (shared_ptr) rather than opening the file
// twice in one process. Every operation holds the object's mutex for its whole run, so
// it may be called from any thread and blocks until done.
class SQLiteMemoryStore final : public MemoryStore {
 public:
  // "sqlite open failed: ", "sqlite exec failed: " or "sqlite prepare failed: " followed
  // by the payload.
  class StoreError : public Error {
   public:
    enum class Kind { open, exec, prepare };
    StoreError(Kind kind, std::string payload);
    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }

   private:
    Kind kind_;
    std::string payload_;
  };

  // Opens (creating when missing, with its folder) and migrates the schema. Throws
  // StoreError, or lumo::Error when the folder cannot be created.
  explicit SQLiteMemoryStore(std::filesystem::path path);
  explicit SQLiteMemoryStore(const Workspace& workspace);
  ~SQLiteMemoryStore() override;
  SQLiteMemoryStore(const SQLiteMemoryStore&) = delete;
  SQLiteMemoryStore& operator=(const SQLiteMemoryStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes are all-or-nothing: a failure rolls the transaction back and throws.
  // An unsafe space id (see Workspace::isValidSpaceId) is refused with lumo::Error.
  void addCommitments(const std::optional<std::string>& space,
                      const std::vector<StoredCommitment>& items) override;
  void replaceCommitments(const std::optional<std::string>& space,
                          const std::vector<StoredCommitment>& items) override;
  // Reads and removes inside one write transaction.
  void removeCommitments(const std::optional<std::string>& space,
                         const std::vector<StoredCommitment>& items) override;
  int removeCommitments(const std::optional<std::string>& space, const Selector& drop) override;
  // Reads, changes and rewrites the scope inside one write transaction.
  bool updateCommitments(const std::optional<std::string>& space, const Change& change) override;
  // Reads throw on any failed step: a partial list is never returned as the scope.
  std::vector<StoredCommitment> commitments(const std::string& space) override;
  std::vector<StoredCommitment> globalCommitments() override;
  // Every word of the query (letters and numbers; anything else separates) must begin a
  // word of the description. A query without words gives [] without touching the
  // database; no query text can cause an FTS syntax error.
  std::vector<StoredCommitment> searchCommitments(const std::optional<std::string>& space,
                                                  const std::string& query) override;
  // Leaves no byte of deleted data behind: merges the FTS index (dropping deleted
  // tokens), checkpoints and truncates the write-ahead log, and rebuilds the file. Throws
  // when the final checkpoint cannot empty the log (another connection still reading).
  void compact() override;

  // Every distinct space id present, in byte order; never the global scope.
  std::vector<std::string> spaces();
  // A truncating write-ahead-log checkpoint; its outcome is ignored.
  void checkpoint() noexcept;

  // The FTS5 expression for a query: each word quoted as a prefix term ("word"*), joined
  // by blanks (all must match); empty when the query holds no word.
  static std::string matchExpression(const std::string& query);

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };

  void open();
  void migrateSchema();
  void exec(const std::string& statement);
  std::vector<StoredCommitment> readScope(const std::optional<std::string>& space);
  // Deletes, inside one write transaction, the rows of the scope `choose` marks.
  int removeWhere(
      const std::optional<std::string>& space,
      const std::function<std::vector<bool>(const std::vector<StoredCommitment>&)>& choose);
  void write(const std::optional<std::string>& space, const std::vector<StoredCommitment>& items,
             bool replace);
  // Steps of a write; the caller holds the mutex and an open transaction.
  void deleteScope(const std::optional<std::string>& space);
  void insertRows(const std::optional<std::string>& space,
                  const std::vector<StoredCommitment>& items);

  std::filesystem::path path_;
  std::unique_ptr<sqlite3, Closer> db_;
  std::mutex mutex_;
};

}  // namespace lumo
