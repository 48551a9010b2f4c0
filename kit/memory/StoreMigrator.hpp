#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Error.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// Moves the memory between the JSON files and agent/brain.db (or only compares them),
// verifies the copy scope by scope, and switches agent/store.json only when every scope
// holds equal commitments on both sides. The source is never deleted. Meant for a host
// run while the app is not writing.
//
// Scope order everywhere: the global scope first, then space ids in byte order.
struct StoreMigrator {
  struct ScopeVerification {
    std::string scope;  // the space id, or "<global>"
    int count = 0;      // the larger of the two sides' counts
    bool semanticEqual = false;
    bool byteIdentical = false;  // the scope file is exactly the file store's encoding
                                 // of the database's commitments
    std::string note;

    bool operator==(const ScopeVerification&) const = default;
  };

  struct Report {
    std::string direction;  // "file→sqlite", "sqlite→file" or "verify-only"
    int scopesMigrated = 0;
    int commitmentsMigrated = 0;
    std::vector<ScopeVerification> verifications;

    explicit Report(std::string direction) : direction(std::move(direction)) {}
    bool allSemanticEqual() const;
    bool allByteIdentical() const;
    // The plain-text report; the RESULT line has no final line feed.
    std::string render() const;

    bool operator==(const Report&) const = default;
  };

  // For hosts that take the back-end as text.
  class MigrateError : public Error {
   public:
    explicit MigrateError(std::string text);
    const std::string& unknownBackend() const { return text_; }

   private:
    std::string text_;
  };
  // Exactly "file" or "sqlite"; MigrateError otherwise.
  static StoreBackend backend(std::string_view text);

  // With `write` false: opens (or creates) the database and only verifies. With `write`
  // true and target sqlite: rebuilds agent/brain.db from the files; target file: writes
  // every scope's file from the database. Throws the first failure, leaving the choice
  // unchanged; refuses (throws) a write into the back-end already chosen, which is the
  // live memory.
  static Report migrate(const Workspace& workspace, StoreBackend to, bool write);
  // Compares both sides of every scope; writes nothing. Throws when a database read fails.
  static std::vector<ScopeVerification> verifyScopes(const Workspace& workspace,
                                                     FileMemoryStore& file,
                                                     SQLiteMemoryStore& sqlite);
  // The global scope (nullopt), then the listed spaces and (when given and readable) the
  // database's spaces, distinct and sorted.
  static std::vector<std::optional<std::string>> scopes(const Workspace& workspace,
                                                        SQLiteMemoryStore* sqlite);
  // The file store's bytes for the list; empty when it cannot be encoded.
  static std::string canonicalEncode(const std::vector<StoredCommitment>& items);
};

}  // namespace lumo
