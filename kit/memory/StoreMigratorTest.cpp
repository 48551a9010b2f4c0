/*
 * Runs whole migrations on a scaffolded workspace and checks the report, the data on both sides
 * and the recorded choice together. The fixture fills only the files, so a test that needs a
 * filled database first migrates to SQLite, which also switches the choice, and then changes the
 * database directly. Tests pick verifications by position, which relies on the fixed scope order:
 * 0 is the global scope, 1 is acme, 2 is beta.
 */
#include "kit/memory/StoreMigrator.hpp"

#include <gtest/gtest.h>

#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::commitment;
using test::slurp;
using test::writeFixture;

struct StoreMigratorTest : test::TempWorkspace {
  FileMemoryStore files{workspace};
  fs::path db = workspace.agentDir() / "brain.db";

  void SetUp() override {
    workspace.scaffold("tester");
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    workspace.ensureSpace("beta", "Beta", "client", CloudPolicy::redacted);
    // One commitment has its optional fields filled, so a field lost on the way through SQLite
    // shows up as a mismatch in acme.
    StoredCommitment full = commitment("send the Q4 renewal quote");
    full.dueDate = "2026-07-31";
    full.source = FactSource::perception;
    full.confidence = 0.9;
    full.triaged = false;
    full.lastContext =
        LastContext{"org.mozilla.firefox", "Firefox", "/home/op/q4.txt", "Q4 — draft"};
    files.addCommitments("acme", {full, commitment("ship v1")});
    files.addCommitments("beta", {commitment("wire deposit")});
    files.addCommitments(std::nullopt, {commitment("renew passport")});
    // A folder without SPACE.md is no space: neither copied nor verified.
    writeFixture(workspace.spacesDir() / "stray" / "commitments.json",
                 encodeCommitmentList({commitment("stray")}));
  }

  // Gives the file back-end also when store.json is absent, so tests that must prove nothing was
  // written check for the file itself.
  StoreBackend choice() const { return StoreConfig::load(workspace).backend; }
};

TEST_F(StoreMigratorTest, FilesToSQLiteAndBackVerifyByteForByte) {
  const auto there = StoreMigrator::migrate(workspace, StoreBackend::sqlite, true);
  // The 4 commitments are 1 global, 2 in acme and 1 in beta; the stray one would have made 5.
  EXPECT_EQ(
      there.render(),
      "migrate-store file→sqlite: 3 scopes, 4 commitments\n"
      "  ✓ byte-identical  <global> (1) — SQLite export re-encodes to the exact source bytes\n"
      "  ✓ byte-identical  acme (2) — SQLite export re-encodes to the exact source bytes\n"
      "  ✓ byte-identical  beta (1) — SQLite export re-encodes to the exact source bytes\n"
      "  RESULT: round-trip verified — byte-identical across all scopes");
  EXPECT_EQ(choice(), StoreBackend::sqlite);

  // The app now writes through the database; one space exists only there.
  auto store = MemoryStoreFactory::make(workspace);
  ASSERT_NE(std::dynamic_pointer_cast<SQLiteMemoryStore>(store), nullptr);
  EXPECT_EQ(store->commitments("acme"), files.commitments("acme"));
  EXPECT_TRUE(store->commitments("stray").empty());
  store->addCommitments("acme", {commitment("added in sqlite")});
  store->addCommitments("db-only", {commitment("only in the database")});
  // Lets go of the test's own handle on the database before the migration opens it.
  store.reset();

  const auto back = StoreMigrator::migrate(workspace, StoreBackend::file, true);
  EXPECT_EQ(back.direction, "sqlite→file");
  // The scopes are the global one, acme, beta and db-only; the commitments are the 4 copied before
  // and the 2 added since.
  EXPECT_EQ(back.scopesMigrated, 4);
  EXPECT_EQ(back.commitmentsMigrated, 6);
  EXPECT_TRUE(back.allByteIdentical()) << back.render();
  EXPECT_EQ(choice(), StoreBackend::file);
  // Being last in the list also shows that the order of commitments survives the way back.
  EXPECT_EQ(files.commitments("acme").back(), commitment("added in sqlite"));
  EXPECT_EQ(files.commitments("db-only"),
            (std::vector<StoredCommitment>{commitment("only in the database")}));
  // The migration writes the commitments of db-only but does not make it a listed space.
  EXPECT_FALSE(fs::exists(workspace.spacesDir() / "db-only" / "SPACE.md"));
}

TEST_F(StoreMigratorTest, MigratingTwiceRebuildsTheDatabaseWithoutDuplicates) {
  StoreMigrator::migrate(workspace, StoreBackend::sqlite, true);
  // Without the file the choice loads as the file back-end again; otherwise the second run would
  // be refused as a write into the live store.
  fs::remove(workspace.agentDir() / "store.json");  // as if the first run had not switched
  const auto second = StoreMigrator::migrate(workspace, StoreBackend::sqlite, true);
  EXPECT_TRUE(second.allByteIdentical());
  SQLiteMemoryStore sqlite(db);
  // Two, not four: the second run started from an empty database instead of adding to the first
  // run's rows.
  EXPECT_EQ(sqlite.commitments("acme").size(), 2u);
  EXPECT_EQ(sqlite.globalCommitments().size(), 1u);
}

TEST_F(StoreMigratorTest, AMigrationIntoTheLiveBackEndIsRefusedAndLosesNothing) {
  // Nothing chosen yet: the files are live, and an empty database must not replace them.
  EXPECT_THROW(StoreMigrator::migrate(workspace, StoreBackend::file, true), Error);
  EXPECT_EQ(files.commitments("acme").size(), 2u);

  StoreMigrator::migrate(workspace, StoreBackend::sqlite, true);
  // The store is a temporary, gone at the end of the statement, so no handle of the test is open
  // when the next migration is tried.
  SQLiteMemoryStore(db).addCommitments("acme", {commitment("added in sqlite")});
  EXPECT_THROW(StoreMigrator::migrate(workspace, StoreBackend::sqlite, true), Error);
  EXPECT_EQ(SQLiteMemoryStore(db).commitments("acme").back(), commitment("added in sqlite"));
  EXPECT_EQ(choice(), StoreBackend::sqlite);
}

TEST_F(StoreMigratorTest, AHandReindentedFileIsSemanticallyEqualAndStillSwitches) {
  const fs::path beta = files.fileFor("beta");
  // The same commitment as in the fixture, written on one line: it decodes to equal data, but its
  // bytes are not those of the encoder.
  writeFixture(
      beta,
      R"([{"description":"wire deposit","direction":"i_owe","sourceFile":"journal:2026-07-15"}])");
  const auto report = StoreMigrator::migrate(workspace, StoreBackend::sqlite, true);
  EXPECT_EQ(report.verifications[2],
            (StoreMigrator::ScopeVerification{"beta", 1, true, false,
                                              "data equal; source framing differs from canonical "
                                              "encoder (hand-edited/legacy whitespace)"}));
  EXPECT_NE(report.render().find("  ≈ semantically-equal  beta (1) — data equal;"),
            std::string::npos);
  // The other two scopes are still byte-identical; beta alone is enough to lower the final line to
  // semantically-equal.
  EXPECT_TRUE(report.render().ends_with(
      "  RESULT: round-trip verified — semantically-equal across all scopes"));
  EXPECT_EQ(choice(), StoreBackend::sqlite);
}

TEST_F(StoreMigratorTest, VerifyOnlyWithoutADatabaseReportsEveryMismatchAndChangesNothing) {
  files.replaceCommitments(std::nullopt, {});
  // The target is the live file store, which a writing run would refuse; with `write` false the
  // run goes ahead. The counts add up as 0 + 2 + 1 = 3, the larger side of each scope.
  const auto report = StoreMigrator::migrate(workspace, StoreBackend::file, false);
  EXPECT_EQ(report.render(),
            "migrate-store verify-only: 3 scopes, 3 commitments\n"
            "  ✓ byte-identical  <global> (0) — empty scope\n"
            "  ✗ MISMATCH  acme (2) — DATA DIFFERS — file=2 sqlite=0\n"
            "  ✗ MISMATCH  beta (1) — DATA DIFFERS — file=1 sqlite=0\n"
            "  RESULT: VERIFICATION FAILED — data differs (see ✗ scopes above)");
  // Opening the store creates the database, so this file appears even in a run that only verifies.
  EXPECT_TRUE(fs::exists(db));
  EXPECT_FALSE(fs::exists(workspace.agentDir() / "store.json"));
}

TEST_F(StoreMigratorTest, VerificationCatchesDataThatDiffersAfterTheCopy) {
  StoreMigrator::migrate(workspace, StoreBackend::sqlite, true);
  {
    // The inner block ends the store's life before the verification opens the database again.
    SQLiteMemoryStore sqlite(db);
    auto acme = sqlite.commitments("acme");
    acme[1].dueDate = "2026-08-01";  // same count, one field changed
    sqlite.replaceCommitments("acme", acme);
  }
  const auto report = StoreMigrator::migrate(workspace, StoreBackend::file, false);
  EXPECT_FALSE(report.allSemanticEqual());
  // The counts agree, so only the comparison of whole commitments can find the changed date.
  EXPECT_EQ(report.verifications[1].note, "DATA DIFFERS — file=2 sqlite=2");
  EXPECT_EQ(choice(), StoreBackend::sqlite) << "verify-only never switches";
}

TEST_F(StoreMigratorTest, AnEmptyLastContextDoesNotSurviveSQLiteSoTheChoiceStays) {
  StoredCommitment c = commitment("opened somewhere");
  // The context is present but blank, which is not equal to having none.
  c.lastContext = LastContext{};
  files.replaceCommitments("beta", {c});
  const auto report = StoreMigrator::migrate(workspace, StoreBackend::sqlite, true);
  EXPECT_EQ(report.verifications[2].note, "DATA DIFFERS — file=1 sqlite=1");
  // One scope that differs is enough to hold back the switch, though the global scope and acme
  // were copied correctly.
  EXPECT_EQ(choice(), StoreBackend::file);
  EXPECT_EQ(files.commitments("beta"), (std::vector<StoredCommitment>{c})) << "the source is kept";
}

TEST_F(StoreMigratorTest, AnUndecodableScopeFileCountsAsEmptyAndIsKeptAsideOnTheWayBack) {
  const std::string damaged = "[{\"description\": \"half a rec";
  writeFixture(files.fileFor("beta"), damaged);
  const auto there = StoreMigrator::migrate(workspace, StoreBackend::sqlite, true);
  // The damaged file yields no commitments and the database has none, so the scope passes as empty
  // without its bytes being compared, and the switch goes ahead.
  EXPECT_EQ(there.verifications[2],
            (StoreMigrator::ScopeVerification{"beta", 0, true, true, "empty scope"}));
  EXPECT_EQ(choice(), StoreBackend::sqlite);
  EXPECT_EQ(slurp(files.fileFor("beta")), damaged) << "the migration only reads the source";

  // The database holds nothing for beta, so the way back writes an empty list there; the
  // damaged bytes move aside instead of being written over.
  StoreMigrator::migrate(workspace, StoreBackend::file, true);
  EXPECT_EQ(slurp(files.fileFor("beta")), "[]");
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(files.fileFor("beta").parent_path())) {
    if (entry.path().filename().string().starts_with("commitments.json.corrupt-")) {
      aside.push_back(slurp(entry.path()));
    }
  }
  // Comparing the whole list proves both that exactly one file was set aside and that it holds the
  // damaged bytes unchanged.
  EXPECT_EQ(aside, std::vector<std::string>{damaged});
}

TEST_F(StoreMigratorTest, TheDatabaseIsTheSourceWhenMigratingToFiles) {
  StoreMigrator::migrate(workspace, StoreBackend::sqlite, true);
  // The scope file still holds "wire deposit" from before, so the way back has to write the empty
  // list over it.
  SQLiteMemoryStore(db).replaceCommitments("beta", {});
  const auto report = StoreMigrator::migrate(workspace, StoreBackend::file, true);
  EXPECT_EQ(report.verifications[2],
            (StoreMigrator::ScopeVerification{"beta", 0, true, true, "empty scope"}));
  EXPECT_TRUE(files.commitments("beta").empty());
  EXPECT_EQ(slurp(files.fileFor("beta")), "[]");
  EXPECT_EQ(choice(), StoreBackend::file);
}

TEST_F(StoreMigratorTest, AFailedMigrationLeavesTheChoiceAlone) {
  fs::create_directories(db);  // a folder where the database should be cannot be removed or opened
  // The file inside matters: fs::remove deletes an empty folder, and the migration would then go
  // through.
  writeFixture(db / "keep", "x");
  EXPECT_THROW(StoreMigrator::migrate(workspace, StoreBackend::sqlite, true),
               SQLiteMemoryStore::StoreError);
  // The exception leaves migrate before the switch, so no choice has been recorded.
  EXPECT_FALSE(fs::exists(workspace.agentDir() / "store.json"));
  EXPECT_EQ(files.commitments("acme").size(), 2u);
}

TEST(StoreMigratorBackend, HostsNameTheBackendExactly) {
  EXPECT_EQ(StoreMigrator::backend("sqlite"), StoreBackend::sqlite);
  EXPECT_EQ(StoreMigrator::backend("file"), StoreBackend::file);
  // Caught by hand instead of with EXPECT_THROW, so that the rejected text carried by the
  // exception can be checked too.
  try {
    StoreMigrator::backend("SQLite");
    ADD_FAILURE() << "accepted SQLite";
  } catch (const StoreMigrator::MigrateError& e) {
    EXPECT_EQ(e.unknownBackend(), "SQLite");
  }
}

}  // namespace
}  // namespace lumo
