/*
 * Runs SQLiteMemoryStore against real files, with RawDb as a second connection that inspects
 * tables, holds locks, adds a trigger or keeps a read open. The tests cover round trips, migration
 * of an older table, failures that must leave a scope untouched, search, compaction down to the
 * bytes on disk, and use from several connections and threads. Many assert on the index or the
 * files as well as on returned records, because a stale index entry or leftover text would not
 * show in a plain read.
 */
#include "kit/base/test/Soak.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"

#include <sqlite3.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "kit/memory/test/StoreRaces.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::commitment;
using test::slurp;
using test::writeFixture;

// A second, plain connection to the same file: what another process would hold.
class RawDb {
 public:
  // No busy timeout is set, so this side reports a lock at once where the store would wait.
  explicit RawDb(const fs::path& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("raw open failed");
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Result rows are discarded, but a SELECT still runs to its end, which is enough to start a read
  // inside a transaction.
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string what = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(what + " in " + sql);
    }
  }
  // Gives the first column of each row as text, with "<null>" for NULL. The statement is finalized
  // before returning, since sqlite3_close refuses a connection that still has one open.
  std::vector<std::string> column(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    std::vector<std::string> values;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      values.emplace_back(text ? text : "<null>");
    }
    sqlite3_finalize(s);
    return values;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Reduces records to their descriptions in the order given, so comparisons check order as well as
// content.
std::vector<std::string> descriptions(const std::vector<StoredCommitment>& items) {
  std::vector<std::string> out;
  for (const auto& c : items) out.push_back(c.description);
  return out;
}

bool fileContains(const fs::path& path, const std::string& needle) {
  const std::string bytes = slurp(path);
  // slurp stands in "<missing>" for an absent file, which therefore counts as not containing the
  // text.
  return bytes != "<missing>" && bytes.find(needle) != std::string::npos;
}

struct SQLiteMemoryStoreTest : test::TempWorkspace {
  // The same path the store derives from a workspace, so a raw connection reaches the same
  // database. The base class, and with it workspace, is constructed first.
  fs::path dbPath = workspace.agentDir() / "brain.db";
};

TEST_F(SQLiteMemoryStoreTest, OpensInAMissingFolderAndReopensUnchanged) {
  {
    SQLiteMemoryStore store(workspace);
    EXPECT_EQ(store.path(), dbPath);
    store.addCommitments("acme", {commitment("ship v1")});
  }
  SQLiteMemoryStore again(dbPath);
  EXPECT_EQ(descriptions(again.commitments("acme")), (std::vector<std::string>{"ship v1"}));
  RawDb raw(dbPath);
  // WAL mode is recorded in the database file, so a connection that did not set it reports it too.
  EXPECT_EQ(raw.column("PRAGMA journal_mode;"), (std::vector<std::string>{"wal"}));
}

TEST_F(SQLiteMemoryStoreTest, RecordsReadBackFieldForField) {
  StoredCommitment full = commitment("send the Q4 renewal quote", "they_owe");
  full.dueDate = "2026-07-31";
  full.source = FactSource::call;
  // 0.875 is 7/8, exact in binary, so comparing for equality is sound.
  full.confidence = 0.875;
  full.observedAt = "2026-07-15T16:41:58Z";
  full.originCallFile = "calls/2026-07-15.json";
  // A negative value shows that the index is stored signed and passed through without a range
  // check.
  full.originSegmentIndex = -3;
  // Set to false, not left unset: 0 and NULL must read back as different values.
  full.triaged = false;
  full.lastContext = LastContext{"org.mozilla.firefox", "Firefox", "/home/op/q4.txt", std::nullopt};

  StoredCommitment triaged = commitment("triaged");
  triaged.triaged = true;
  StoredCommitment onlyTitle = commitment("only a title");
  // Only the last of the four parts is set, so a reader that looked at the first part alone would
  // lose the context.
  onlyTitle.lastContext = LastContext{std::nullopt, std::nullopt, std::nullopt, "Q4 — draft"};
  StoredCommitment emptyText = commitment("");
  emptyText.sourceFile = "";
  // An empty due date must come back as an empty string and not as absent.
  emptyText.dueDate = "";

  const std::vector<StoredCommitment> items = {full, commitment("minimal"), triaged, onlyTitle,
                                               emptyText};
  SQLiteMemoryStore store(workspace);
  store.addCommitments("acme", items);
  // The global scope is filtered with IS NULL instead of a bound space, so the same records go
  // through both forms.
  store.addCommitments(std::nullopt, items);
  EXPECT_EQ(store.commitments("acme"), items);
  EXPECT_EQ(store.globalCommitments(), items);
}

TEST_F(SQLiteMemoryStoreTest, AnEmptyLastContextReadsBackAsNone) {
  StoredCommitment c = commitment("x");
  // Present but without parts, it is stored as four NULLs, exactly like no context at all, so
  // reading cannot tell them apart.
  c.lastContext = LastContext{};
  SQLiteMemoryStore store(workspace);
  store.addCommitments("acme", {c});
  EXPECT_EQ(store.commitments("acme")[0].lastContext, std::nullopt);
}

TEST_F(SQLiteMemoryStoreTest, AnOldDatabaseGainsTheLaterColumnsInOrder) {
  fs::create_directories(workspace.agentDir());
  {
    RawDb raw(dbPath);
    // Nine columns, without the seven later ones; opening the store must append those after
    // observedAt and keep the row.
    raw.exec(
        "CREATE TABLE commitments (id INTEGER PRIMARY KEY AUTOINCREMENT, space TEXT, "
        "description TEXT NOT NULL, direction TEXT NOT NULL, dueDate TEXT, sourceFile TEXT NOT "
        "NULL, "
        "source TEXT, confidence REAL, observedAt TEXT);");
    raw.exec(
        "INSERT INTO commitments (space, description, direction, sourceFile, source, confidence) "
        "VALUES ('acme', 'legacy row', 'i_owe', 'old', 'weird', 0.5);");
  }
  SQLiteMemoryStore store(dbPath);
  RawDb raw(dbPath);
  EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('commitments');"),
            (std::vector<std::string>{
                "id", "space", "description", "direction", "dueDate", "sourceFile", "source",
                "confidence", "observedAt", "originCallFile", "originSegmentIndex", "triaged",
                "lc_bundleID", "lc_appName", "lc_docPath", "lc_windowTitle"}));
  StoredCommitment expected = commitment("legacy row");
  expected.sourceFile = "old";
  expected.confidence = 0.5;  // "weird" is no source: absent
  EXPECT_EQ(store.commitments("acme"), (std::vector<StoredCommitment>{expected}));
  EXPECT_TRUE(store.searchCommitments("acme", "legacy").empty())
      << "rows from before the index are not indexed";
}

TEST_F(SQLiteMemoryStoreTest, PathsThatAreNoDatabaseFailToOpen) {
  writeFixture(folder / "notes.txt",
               "this is plain text, long enough to fill a database header page.....");
  fs::create_directories(folder / "a-folder");
  struct Case {
    fs::path path;
    SQLiteMemoryStore::StoreError::Kind kind;
    std::string what;
  };
  const std::vector<Case> cases = {
      {folder / "notes.txt", SQLiteMemoryStore::StoreError::Kind::exec,
       "sqlite exec failed: file is not a database — PRAGMA journal_mode=WAL;"},
      {folder / "a-folder", SQLiteMemoryStore::StoreError::Kind::open,
       "sqlite open failed: unable to open database file"},
  };
  for (const auto& c : cases) {
    try {
      SQLiteMemoryStore store(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const SQLiteMemoryStore::StoreError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.path;
      EXPECT_EQ(std::string(e.what()), c.what) << c.path;
    }
  }
  // The rejected open must not have written a database header over the text.
  EXPECT_EQ(slurp(folder / "notes.txt").substr(0, 10), "this is pl")
      << "the file is left as it was";
}

TEST_F(SQLiteMemoryStoreTest, AFailingInsertLeavesTheScopeAsItWas) {
  SQLiteMemoryStore store(workspace);
  store.addCommitments("acme", {commitment("first"), commitment("second")});
  // The temporary connection closes at the end of the statement, but the trigger is part of the
  // schema and applies to the store's connection as well. RAISE(ABORT) undoes only the failing
  // statement, so removing "a" and "b" is left to the store's own ROLLBACK.
  RawDb(dbPath).exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON commitments WHEN NEW.description = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END;");

  const std::vector<StoredCommitment> batch = {commitment("a"), commitment("b"), commitment("boom"),
                                               commitment("d"), commitment("e")};
  // The replace round is the harder one: the scope has already been deleted when "boom" fails, so
  // the rollback must bring back "first" and "second" too.
  for (bool replace : {false, true}) {
    try {
      replace ? store.replaceCommitments("acme", batch) : store.addCommitments("acme", batch);
      ADD_FAILURE() << "the write went through";
    } catch (const SQLiteMemoryStore::StoreError& e) {
      // The message carries no SQL, because a failed step reports only SQLite's text; exec and
      // prepare failures append the statement.
      EXPECT_EQ(std::string(e.what()), "sqlite exec failed: refused by trigger");
    }
    EXPECT_EQ(descriptions(store.commitments("acme")),
              (std::vector<std::string>{"first", "second"}));
    // Searching shows that the index was rolled back together with the rows.
    EXPECT_EQ(descriptions(store.searchCommitments("acme", "first")),
              (std::vector<std::string>{"first"}));
    EXPECT_TRUE(store.searchCommitments("acme", "a").empty());
  }
}

TEST_F(SQLiteMemoryStoreTest, ABusyDatabaseRefusesTheWriteWholeAfterTheTimeout) {
  SQLiteMemoryStore store(workspace);
  store.addCommitments("acme", {commitment("kept")});
  RawDb other(dbPath);
  // Takes the write lock and keeps it until the ROLLBACK below.
  other.exec("BEGIN IMMEDIATE;");

  // An empty add starts no transaction, so the other connection's lock cannot refuse it.
  EXPECT_NO_THROW(store.addCommitments("acme", {}));

  try {
    // Blocks for the store's busy timeout of about five seconds, then fails at BEGIN, before any
    // row is written.
    store.addCommitments("acme", {commitment("late")});
    ADD_FAILURE() << "wrote through another connection's lock";
  } catch (const SQLiteMemoryStore::StoreError& e) {
    EXPECT_EQ(std::string(e.what()), "sqlite exec failed: database is locked — BEGIN IMMEDIATE;");
  }
  other.exec("ROLLBACK;");
  EXPECT_EQ(descriptions(store.commitments("acme")), (std::vector<std::string>{"kept"}));
  // The same store must work again once the lock is gone, which shows that the refused write left
  // no transaction open.
  store.addCommitments("acme", {commitment("now")});
  EXPECT_EQ(descriptions(store.commitments("acme")), (std::vector<std::string>{"kept", "now"}));
}

TEST_F(SQLiteMemoryStoreTest, AReadThatFailsPartWayThrowsInsteadOfReturningSomeRows) {
  int pageSize = 0;
  std::vector<std::string> leaves;
  {
    SQLiteMemoryStore store(workspace);
    std::vector<StoredCommitment> many;
    // Each text is a little over 900 bytes, so with 4096-byte pages about four rows fit on a leaf
    // and 300 rows fill roughly 75, leaving plenty on both sides of the damaged one.
    for (int i = 0; i < 300; ++i)
      many.push_back(commitment(std::to_string(i) + std::string(900, 'x')));
    store.addCommitments(std::nullopt, many);
    RawDb raw(dbPath);
    // dbstat is a compile-time option of SQLite, so its absence skips the test instead of failing
    // it.
    if (raw.column("SELECT name FROM pragma_module_list WHERE name = 'dbstat';").empty()) {
      GTEST_SKIP() << "this SQLite has no dbstat table to find a page with";
    }
    pageSize = std::stoi(raw.column("PRAGMA page_size;")[0]);
    leaves = raw.column(
        "SELECT pageno FROM dbstat WHERE name = 'commitments' AND pagetype = 'leaf' ORDER BY "
        "pageno;");
  }  // both connections closed: the log is folded into the file
  ASSERT_GT(leaves.size(), 10u);

  // Damage one leaf in the middle of the table, as a bad sector would.
  const long page = std::stol(leaves[leaves.size() / 2]);
  {
    std::fstream file(dbPath, std::ios::in | std::ios::out | std::ios::binary);
    // Page numbers start at 1: with 4096-byte pages, page 3 begins at byte 8192.
    file.seekp((page - 1) * pageSize);
    const std::string garbage(static_cast<std::size_t>(pageSize), '\xff');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  // Opening still has to succeed, because it does not scan the table; the damage shows only when
  // the read steps onto that leaf.
  SQLiteMemoryStore store(dbPath);
  try {
    const auto rows = store.globalCommitments();
    ADD_FAILURE() << "returned " << rows.size() << " of 300 rows as the whole scope";
  } catch (const SQLiteMemoryStore::StoreError& e) {
    // Kind exec means that stepping failed and not preparing, so rows before the damaged page had
    // a chance to be read and must not be returned.
    EXPECT_EQ(e.kind(), SQLiteMemoryStore::StoreError::Kind::exec);
    EXPECT_NE(std::string(e.what()).find("malformed"), std::string::npos) << e.what();
  }
}

TEST_F(SQLiteMemoryStoreTest, ReplaceTouchesOnlyItsOwnScope) {
  SQLiteMemoryStore store(workspace);
  store.addCommitments("acme", {commitment("acme one"), commitment("acme two")});
  store.addCommitments("beta", {commitment("beta one")});
  store.addCommitments(std::nullopt, {commitment("global one")});

  // An empty replace clears the scope, whereas an empty add does nothing.
  store.replaceCommitments("acme", {});
  EXPECT_TRUE(store.commitments("acme").empty());
  EXPECT_TRUE(store.searchCommitments("acme", "acme").empty());
  EXPECT_EQ(descriptions(store.commitments("beta")), (std::vector<std::string>{"beta one"}));
  // Of four entries, the two of acme are gone, leaving those of beta and the global scope. The
  // index is counted directly because the search join would hide an entry whose row no longer
  // exists.
  EXPECT_EQ(RawDb(dbPath).column("SELECT count(*) FROM commitments_fts;"),
            (std::vector<std::string>{"2"}));

  store.replaceCommitments(std::nullopt, {commitment("global two"), commitment("global three")});
  EXPECT_EQ(descriptions(store.globalCommitments()),
            (std::vector<std::string>{"global two", "global three"}));
  EXPECT_EQ(descriptions(store.commitments("beta")), (std::vector<std::string>{"beta one"}));
  // acme is no longer listed because spaces are read from existing rows, and the global scope has
  // no id to list.
  EXPECT_EQ(store.spaces(), (std::vector<std::string>{"beta"}));
}

TEST_F(SQLiteMemoryStoreTest, SearchMatchesWordPrefixesAndNeverFailsOnQueryText) {
  SQLiteMemoryStore store(workspace);
  store.addCommitments("acme",
                       {commitment("send the Q4 renewal quote"), commitment("Café crème order"),
                        commitment("会议 记录 review"), commitment("NEAR the (end) \"quoted\"")});
  store.addCommitments(std::nullopt, {commitment("global renewal")});
  struct Case {
    std::optional<std::string> space;
    std::string query;
    std::vector<std::string> found;
  };
  // "newal" finds nothing because only the beginnings of words match, and "renewal invoice"
  // because every word must. The line of operators becomes the plain words near, 2, and, or, not,
  // which no description holds together. A lone quote mark is a separator, so "quote" also finds
  // "quoted".
  const std::vector<Case> cases = {
      {"acme", "q4 Renewal", {"send the Q4 renewal quote"}},
      {"acme", "  RENEW ", {"send the Q4 renewal quote"}},
      {"acme", "newal", {}},
      {"acme", "renewal invoice", {}},
      {"acme", "cafe CREME", {"Café crème order"}},
      {"acme", "会议", {"会议 记录 review"}},
      {"acme", "?!  ...", {}},
      {"acme", "\"quote", {"send the Q4 renewal quote", "NEAR the (end) \"quoted\""}},
      {"acme", "near(the end", {"NEAR the (end) \"quoted\""}},
      {"acme", "NEAR/2 AND OR NOT ) * ^ : -", {}},
      {"acme", "the*", {"send the Q4 renewal quote", "NEAR the (end) \"quoted\""}},
      {std::nullopt, "renewal", {"global renewal"}},
      {"beta", "renewal", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(descriptions(store.searchCommitments(c.space, c.query)), c.found) << c.query;
  }
  // Punctuation separates words and is dropped, the case is lowered, and the terms keep the order
  // of the query.
  EXPECT_EQ(SQLiteMemoryStore::matchExpression("Q4, renewal!"), "\"q4\"* \"renewal\"*");
  EXPECT_EQ(SQLiteMemoryStore::matchExpression("?!"), "");
}

TEST_F(SQLiteMemoryStoreTest, SpacesAreDistinctSortedAndNeverGlobal) {
  SQLiteMemoryStore store(workspace);
  store.addCommitments("zeta", {commitment("z")});
  store.addCommitments("Beta", {commitment("b")});
  store.addCommitments("alpha", {commitment("a1"), commitment("a2")});
  store.addCommitments(std::nullopt, {commitment("g")});
  // Byte order puts the capital B (0x42) before the small a (0x61); the two alpha rows give one
  // entry.
  EXPECT_EQ(store.spaces(), (std::vector<std::string>{"Beta", "alpha", "zeta"}));
}

TEST_F(SQLiteMemoryStoreTest, CompactLeavesNoByteOfDeletedTextInAnyFile) {
  const std::string secret = "zqxsecretword";
  // The space id is looked for as well, because it is stored in the rows and in the index on
  // space, not only in descriptions.
  const std::string space = "old-twin-co";
  SQLiteMemoryStore store(workspace);
  store.addCommitments(space,
                       {commitment("call " + secret + " about the deal"), commitment("other")});
  store.addCommitments("keep", {commitment("keep this")});
  store.replaceCommitments(space, {});
  // Moves the log into the main file, so what lingers there is left for compact to remove.
  store.checkpoint();

  const std::vector<fs::path> files = {dbPath, dbPath.string() + "-wal", dbPath.string() + "-shm"};
  bool seen = false;
  for (const auto& f : files) seen = seen || fileContains(f, secret);
  // Guards the checks below: if the word were already gone, they would pass without compact having
  // done anything.
  ASSERT_TRUE(seen) << "deleted text should linger before compaction, or this test proves nothing";

  store.compact();
  for (const auto& f : files) {
    EXPECT_FALSE(fileContains(f, secret)) << f;
    EXPECT_FALSE(fileContains(f, space)) << f;
  }
  // While the store is open the log file stays in place, so it is expected to exist with no
  // content.
  EXPECT_EQ(fs::file_size(dbPath.string() + "-wal"), 0u);
  // The rebuild must keep the other scope's row and its index entry under matching ids, or the
  // join would lose it.
  EXPECT_EQ(descriptions(store.searchCommitments("keep", "keep")),
            (std::vector<std::string>{"keep this"}));
}

TEST_F(SQLiteMemoryStoreTest, ACompactionThatCannotEmptyTheLogFailsInsteadOfClaimingSuccess) {
  const std::string secret = "zqxsecretword";
  SQLiteMemoryStore store(workspace);
  store.addCommitments("old-twin-co", {commitment("call " + secret + " about the deal")});
  store.checkpoint();
  {
    // Another connection in the middle of a read keeps the log from being emptied, so the
    // deleted text stays on disk (about ten seconds of busy waiting here).
    RawDb reader(dbPath);
    // BEGIN alone takes no snapshot; the SELECT does, and the open transaction holds it until
    // COMMIT.
    reader.exec("BEGIN; SELECT count(*) FROM commitments;");
    // Succeeds despite the reader, since in WAL mode readers do not block a writer.
    store.replaceCommitments("old-twin-co", {});
    EXPECT_THROW(store.compact(), SQLiteMemoryStore::StoreError);
    reader.exec("COMMIT;");
  }
  // With the reader finished, the same store can compact again, so the earlier failure has left it
  // usable.
  store.compact();
  for (const auto& f : {dbPath, fs::path(dbPath.string() + "-wal")}) {
    EXPECT_FALSE(fileContains(f, secret)) << f;
  }
}

TEST_F(SQLiteMemoryStoreTest, UnsafeSpaceIdsAreRefusedLikeTheFileStoreDoes) {
  SQLiteMemoryStore store(workspace);
  for (const std::string& id :
       std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
    EXPECT_THROW(store.addCommitments(id, {commitment("x")}), Error) << id;
    // Even an empty replace throws, because the id is checked before anything else.
    EXPECT_THROW(store.replaceCommitments(id, {}), Error) << id;
    // Reading gives an empty list instead of throwing, as nothing can have been stored under such
    // an id.
    EXPECT_TRUE(store.commitments(id).empty()) << id;
  }
  EXPECT_TRUE(store.spaces().empty());
}

TEST_F(SQLiteMemoryStoreTest, RemovingTakesTheLastEqualRecordAndItsIndexEntry) {
  SQLiteMemoryStore store(workspace);
  store.addCommitments("acme", {commitment("twice"), commitment("keep"), commitment("twice")});
  store.addCommitments("other", {commitment("twice")});
  // The later "twice" goes and the first keeps its place before "keep"; the item that was never
  // stored is ignored without an error.
  store.removeCommitments("acme", {commitment("twice"), commitment("never stored")});
  EXPECT_EQ(store.commitments("acme"), (std::vector{commitment("twice"), commitment("keep")}));
  EXPECT_EQ(store.commitments("other").size(), 1u);
  store.removeCommitments("acme", {commitment("twice")});
  EXPECT_TRUE(store.searchCommitments("acme", "twice").empty());
}

TEST_F(SQLiteMemoryStoreTest, RemovalsInOneProcessKeepAddsFromAnother) {
  // Every store the factory makes has its own connection and its own mutex, so only the database's
  // write transaction can keep them apart, as it would between processes.
  EXPECT_TRUE(test::removalsKeepConcurrentAdds(
      [&] { return std::make_unique<SQLiteMemoryStore>(workspace); }));
}

TEST_F(SQLiteMemoryStoreTest, SelectingRemovalsKeepAddsFromAnotherProcess) {
  EXPECT_TRUE(test::removalsKeepConcurrentAdds(
      [&] { return std::make_unique<SQLiteMemoryStore>(workspace); }, true));
}

TEST_F(SQLiteMemoryStoreTest, ThreadsShareOneStoreWithoutLosingWrites) {
  SQLiteMemoryStore store(workspace);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads still run; the
    // round count is fixed when the thread is created.
    threads.emplace_back([&store, t, each = test::soakRounds(25)] {
      for (int i = 0; i < each; ++i) {
        store.addCommitments("acme", {commitment(std::to_string(t) + "-" + std::to_string(i))});
        (void)store.commitments("acme");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads add one row per round, so with 25 rounds each the scope must hold exactly 100.
  EXPECT_EQ(store.commitments("acme").size(), static_cast<std::size_t>(4 * test::soakRounds(25)));
}

}  // namespace
}  // namespace lumo
