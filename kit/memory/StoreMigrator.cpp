/*
 * Copies commitments between the scope files and the database, then reads both sides again and
 * compares them scope by scope. The order in migrate carries the guarantee: refuse the live
 * back-end, copy, verify, and only then record the new choice, so an exception on the way leaves
 * the old one in force. The list from scopes drives both the copying and the verifying, with
 * nullopt standing for the global scope throughout.
 */
#include "kit/memory/StoreMigrator.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "kit/base/Files.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

std::vector<StoredCommitment> fileSide(FileMemoryStore& file,
                                       const std::optional<std::string>& scope) {
  return scope ? file.commitments(*scope) : file.globalCommitments();
}

std::vector<StoredCommitment> databaseSide(SQLiteMemoryStore& sqlite,
                                           const std::optional<std::string>& scope) {
  return scope ? sqlite.commitments(*scope) : sqlite.globalCommitments();
}

fs::path databasePath(const Workspace& workspace) { return workspace.agentDir() / "brain.db"; }

// By now the copy is already written. A mismatch leaves it on disk but keeps the old choice, so
// the source stays the live memory.
void switchIfVerified(const StoreMigrator::Report& report, const Workspace& workspace,
                      StoreBackend to) {
  if (report.allSemanticEqual()) StoreConfig::save(StoreConfig{to}, workspace);
}

}  // namespace

bool StoreMigrator::Report::allSemanticEqual() const {
  // all_of is true for an empty list, so a Report that has not been verified yet counts as equal.
  // verifyScopes returns at least the global scope.
  return std::all_of(verifications.begin(), verifications.end(),
                     [](const ScopeVerification& v) { return v.semanticEqual; });
}

bool StoreMigrator::Report::allByteIdentical() const {
  return std::all_of(verifications.begin(), verifications.end(),
                     [](const ScopeVerification& v) { return v.byteIdentical; });
}

std::string StoreMigrator::Report::render() const {
  std::string out = "migrate-store " + direction + ": " + std::to_string(scopesMigrated) +
                    " scopes, " + std::to_string(commitmentsMigrated) + " commitments\n";
  for (const auto& v : verifications) {
    // semanticEqual is tested first: differing data must print as a mismatch whatever the byte
    // comparison said.
    const char* marker = !v.semanticEqual  ? "✗ MISMATCH"
                         : v.byteIdentical ? "✓ byte-identical"
                                           : "≈ semantically-equal";
    out += "  " + std::string(marker) + "  " + v.scope + " (" + std::to_string(v.count) + ") — " +
           v.note + "\n";
  }
  if (!allSemanticEqual()) {
    out += "  RESULT: VERIFICATION FAILED — data differs (see ✗ scopes above)";
  } else {
    out += std::string("  RESULT: round-trip verified — ") +
           (allByteIdentical() ? "byte-identical" : "semantically-equal") + " across all scopes";
  }
  return out;
}

// The base class is built before text_, so the message copies the text before it is moved from.
StoreMigrator::MigrateError::MigrateError(std::string text)
    : Error("unknown store backend \"" + text + "\" (expected \"file\" or \"sqlite\")"),
      text_(std::move(text)) {}

StoreBackend StoreMigrator::backend(std::string_view text) {
  auto parsed = parseStoreBackend(text);
  if (!parsed) throw MigrateError(std::string(text));
  return *parsed;
}

std::vector<std::optional<std::string>> StoreMigrator::scopes(const Workspace& workspace,
                                                              SQLiteMemoryStore* sqlite) {
  // The set removes the ids that both sides know and sorts them; the global scope is put in front
  // afterwards, as it has no id.
  std::set<std::string> ids;
  for (const auto& listing : workspace.listSpaces()) ids.insert(listing.id);
  if (sqlite) {
    try {
      for (auto& id : sqlite->spaces()) ids.insert(std::move(id));
    } catch (const std::exception&) {
      // The listed spaces alone are the scopes then.
    }
  }
  std::vector<std::optional<std::string>> all{std::nullopt};
  all.insert(all.end(), ids.begin(), ids.end());
  return all;
}

std::string StoreMigrator::canonicalEncode(const std::vector<StoredCommitment>& items) {
  try {
    return encodeCommitmentList(items);
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<StoreMigrator::ScopeVerification> StoreMigrator::verifyScopes(
    const Workspace& workspace, FileMemoryStore& file, SQLiteMemoryStore& sqlite) {
  const FileMemoryStore files(workspace);
  std::vector<ScopeVerification> verifications;
  for (const auto& scope : scopes(workspace, &sqlite)) {
    const auto fromFile = fileSide(file, scope);
    const auto fromDatabase = databaseSide(sqlite, scope);
    const bool semanticEqual = fromFile == fromDatabase;
    // A scope file that cannot be read counts as empty text here, so verification goes on to the
    // other scopes.
    const std::string source = readFile(files.fileFor(scope)).value_or("");
    const std::string canonical = canonicalEncode(fromDatabase);

    ScopeVerification v;
    v.scope = scope.value_or("<global>");
    // With 2 commitments in the file and 0 in the database the count is 2, so a side that lost
    // everything still shows how much is at stake.
    v.count = static_cast<int>(std::max(fromFile.size(), fromDatabase.size()));
    v.semanticEqual = semanticEqual;
    // Bytes are not compared when both sides are empty. A missing file gives "" and a file with an
    // empty list holds "[]", and neither difference is one of data.
    if (fromFile.empty() && fromDatabase.empty()) {
      v.byteIdentical = semanticEqual;
      v.note = "empty scope";
    } else if (semanticEqual || source == canonical) {
      v.byteIdentical = source == canonical;
      v.note = v.byteIdentical ? "SQLite export re-encodes to the exact source bytes"
                               : "data equal; source framing differs from canonical encoder "
                                 "(hand-edited/legacy whitespace)";
    } else {
      v.byteIdentical = false;
      v.note = "DATA DIFFERS — file=" + std::to_string(fromFile.size()) +
               " sqlite=" + std::to_string(fromDatabase.size());
    }
    verifications.push_back(std::move(v));
  }
  return verifications;
}

StoreMigrator::Report StoreMigrator::migrate(const Workspace& workspace, StoreBackend to,
                                             bool write) {
  FileMemoryStore file(workspace);

  // Verifying returns before the check for the live back-end, so it works whichever store is
  // chosen, and `to` has no effect. The commitments reported are the sum of the larger sides.
  if (!write) {
    SQLiteMemoryStore sqlite(databasePath(workspace));
    Report report("verify-only");
    report.verifications = verifyScopes(workspace, file, sqlite);
    report.scopesMigrated = static_cast<int>(report.verifications.size());
    for (const auto& v : report.verifications) report.commitmentsMigrated += v.count;
    return report;
  }

  // Every component reads and writes the chosen back-end, so a migration into it would
  // rebuild the live memory from the stale other side and lose what was added since.
  if (StoreConfig::load(workspace).backend == to) {
    throw Error("memory already lives in the " + toString(to) + " store; nothing migrated");
  }

  if (to == StoreBackend::sqlite) {
    // The database is always rebuilt from nothing, so a second run never duplicates.
    const fs::path db = databasePath(workspace);
    // SQLite keeps its write-ahead log and shared memory in these side files. They go with the
    // database and before it is opened, so that an old log is not paired with the new file. A
    // failed removal is ignored here; the open that follows meets whatever is left.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::error_code ignored;
      fs::remove(fs::path(db.string() + suffix), ignored);
    }
    SQLiteMemoryStore sqlite(db);
    Report report("file→sqlite");
    // No database is passed: it has just been rebuilt, so the listed spaces and the global scope
    // are all there is to copy.
    const auto all = scopes(workspace, nullptr);
    for (const auto& scope : all) {
      const auto items = fileSide(file, scope);
      if (!items.empty()) sqlite.replaceCommitments(scope, items);
      report.commitmentsMigrated += static_cast<int>(items.size());
    }
    report.scopesMigrated = static_cast<int>(all.size());
    sqlite.checkpoint();
    report.verifications = verifyScopes(workspace, file, sqlite);
    switchIfVerified(report, workspace, StoreBackend::sqlite);
    return report;
  }

  SQLiteMemoryStore sqlite(databasePath(workspace));
  Report report("sqlite→file");
  // Here the database is the source, so its own spaces are added to the listed ones; a space that
  // exists only there is copied too.
  const auto all = scopes(workspace, &sqlite);
  for (const auto& scope : all) {
    const auto items = databaseSide(sqlite, scope);
    // Empty lists are written as well, unlike in the other direction. The scope file may still
    // hold commitments since removed from the database, and skipping it would bring them back.
    file.replaceCommitments(scope, items);
    report.commitmentsMigrated += static_cast<int>(items.size());
  }
  report.scopesMigrated = static_cast<int>(all.size());
  report.verifications = verifyScopes(workspace, file, sqlite);
  switchIfVerified(report, workspace, StoreBackend::file);
  return report;
}

}  // namespace lumo
