/*
 * Keeps commitments in one SQLite table and mirrors each inserted description into an FTS5 table
 * under the same rowid. No trigger links the two, so the insert and delete helpers must touch
 * both. The constructor configures the connection and migrates the schema before any other call
 * can run. Writes take the mutex, then BEGIN IMMEDIATE, and end in COMMIT, or in ROLLBACK and a
 * rethrow; reads take only the mutex. A scope is a space id, or NULL for the global one, and its
 * rows come back in ascending id order.
 */
#include "kit/memory/SQLiteMemoryStore.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "kit/base/Text.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

// The schema text as it is stored in the database; keep it byte for byte.
const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS commitments (\n"
    "    id          INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    space       TEXT,\n"
    "    description TEXT NOT NULL,\n"
    "    direction   TEXT NOT NULL,\n"
    "    dueDate     TEXT,\n"
    "    sourceFile  TEXT NOT NULL,\n"
    "    source      TEXT,\n"
    "    confidence  REAL,\n"
    "    observedAt  TEXT,\n"
    "    -- CALL provenance + triage marker + flattened D2 lastContext. NULL-able so the full\n"
    "    -- StoredCommitment round-trips byte-identically (nil vs \"\" vs false all distinct).\n"
    "    originCallFile     TEXT,\n"
    "    originSegmentIndex INTEGER,\n"
    "    triaged            INTEGER,       -- 0/1, NULL = never triaged (three distinct states)\n"
    "    lc_bundleID        TEXT,\n"
    "    lc_appName         TEXT,\n"
    "    lc_docPath         TEXT,\n"
    "    lc_windowTitle     TEXT\n"
    ");";

const char* const kCreateIndex =
    "CREATE INDEX IF NOT EXISTS idx_commitments_space ON commitments(space);";

// Holds its own copy of the description; rowid must equal commitments.id, which is what the search
// join and the deletes rely on.
const char* const kCreateFts =
    "CREATE VIRTUAL TABLE IF NOT EXISTS commitments_fts USING fts5(\n"
    "    description,\n"
    "    tokenize = 'unicode61'\n"
    ");";

// Columns added after the first schema, in the order they are added to old databases.
const std::pair<const char*, const char*> kLaterColumns[] = {
    {"originCallFile", "TEXT"}, {"originSegmentIndex", "INTEGER"},
    {"triaged", "INTEGER"},     {"lc_bundleID", "TEXT"},
    {"lc_appName", "TEXT"},     {"lc_docPath", "TEXT"},
    {"lc_windowTitle", "TEXT"},
};

// The fifteen placeholders are bound by position in bindRecord, so a new column has to be added in
// both places. The id is left out, which lets SQLite assign an ascending one.
const char* const kInsert =
    "INSERT INTO commitments (space, description, direction, dueDate, sourceFile, source, "
    "confidence, observedAt,\n"
    "                         originCallFile, originSegmentIndex, triaged,\n"
    "                         lc_bundleID, lc_appName, lc_docPath, lc_windowTitle)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";

const char* const kInsertFts = "INSERT INTO commitments_fts (rowid, description) VALUES (?, ?);";

// readRow reads these by position, 0 for description up to 13 for lc_windowTitle, so the order
// here and the indexes there must change together. Neither id nor space is selected, because a
// StoredCommitment is filled without them.
const char* const kColumns[] = {
    "description", "direction",  "dueDate",        "sourceFile",         "source",
    "confidence",  "observedAt", "originCallFile", "originSegmentIndex", "triaged",
    "lc_bundleID", "lc_appName", "lc_docPath",     "lc_windowTitle",
};

// The prefix goes before every name: "c." gives "c.description, c.direction, ...", which the
// search join needs, while the plain selects pass an empty one.
std::string columnList(const char* prefix) {
  std::string list;
  for (const char* column : kColumns) {
    if (!list.empty()) list += ", ";
    list += prefix;
    list += column;
  }
  return list;
}

// In SQL "space = NULL" matches no row, so the global scope needs IS NULL. That form has no
// placeholder, which is why callers bind the space only when there is one.
std::string condition(const std::optional<std::string>& space, const char* column = "space") {
  return std::string(column) + (space ? " = ?" : " IS NULL");
}

struct Finalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// SQLite keeps only the latest error of a connection, so this has to be called before any further
// call on the same handle overwrites it.
std::string message(sqlite3* db) {
  const char* text = db ? sqlite3_errmsg(db) : nullptr;
  return text ? text : "unknown";
}

// Shortens the SQL, since a statement like the CREATE TABLE above would otherwise swamp the error
// text.
std::string withStatement(const std::string& what, const std::string& statement) {
  return what + " — " + text::prefix(statement, 80);
}

Statement prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    // After a failed prepare the pointer is null and finalizing it does nothing, so the error
    // message is still there for the throw.
    sqlite3_finalize(raw);
    throw SQLiteMemoryStore::StoreError(SQLiteMemoryStore::StoreError::Kind::prepare,
                                        withStatement(message(db), sql));
  }
  return Statement(raw);
}

void bindText(sqlite3_stmt* s, int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once; bindRecord passes a temporary for the
  // source that is gone before the statement is stepped. The explicit length keeps any NUL inside
  // the text.
  sqlite3_bind_text(s, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

// An absent value becomes NULL while an empty string stays an empty string, so the two remain
// distinct when textColumn reads them back.
void bindText(sqlite3_stmt* s, int index, const std::optional<std::string>& value) {
  if (value) {
    bindText(s, index, *value);
  } else {
    sqlite3_bind_null(s, index);
  }
}

void bindRecord(sqlite3_stmt* s, const std::optional<std::string>& space,
                const StoredCommitment& c) {
  bindText(s, 1, space);
  bindText(s, 2, c.description);
  bindText(s, 3, c.direction);
  bindText(s, 4, c.dueDate);
  bindText(s, 5, c.sourceFile);
  bindText(s, 6, c.source ? std::optional<std::string>(toString(*c.source)) : std::nullopt);
  if (c.confidence) {
    sqlite3_bind_double(s, 7, *c.confidence);
  } else {
    sqlite3_bind_null(s, 7);
  }
  bindText(s, 8, c.observedAt);
  bindText(s, 9, c.originCallFile);
  if (c.originSegmentIndex) {
    sqlite3_bind_int64(s, 10, *c.originSegmentIndex);
  } else {
    sqlite3_bind_null(s, 10);
  }
  // Three states are stored: NULL for never set, 0 for false, 1 for true.
  if (c.triaged) {
    sqlite3_bind_int(s, 11, *c.triaged ? 1 : 0);
  } else {
    sqlite3_bind_null(s, 11);
  }
  // A record without a context borrows this empty one, so all four lc_ columns become NULL. A
  // context that is present but has no parts writes the same four NULLs, and readRow returns both
  // as absent.
  const LastContext none;
  const LastContext& context = c.lastContext ? *c.lastContext : none;
  bindText(s, 12, context.bundleID);
  bindText(s, 13, context.appName);
  bindText(s, 14, context.docPath);
  bindText(s, 15, context.windowTitle);
}

std::optional<std::string> textColumn(sqlite3_stmt* s, int index) {
  // The type is checked before the text is fetched, because fetching may convert the value. The
  // byte count is asked for after the text, so it is the length of the UTF-8 form just returned.
  if (sqlite3_column_type(s, index) == SQLITE_NULL) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
  const int length = sqlite3_column_bytes(s, index);
  return bytes ? std::string(bytes, static_cast<std::size_t>(length)) : std::string();
}

StoredCommitment readRow(sqlite3_stmt* s) {
  StoredCommitment c;
  c.description = textColumn(s, 0).value_or("");
  c.direction = textColumn(s, 1).value_or("they_owe");
  c.dueDate = textColumn(s, 2);
  c.sourceFile = textColumn(s, 3).value_or("");
  // Text that parseFactSource does not recognise leaves the source absent instead of failing the
  // whole read.
  if (auto source = textColumn(s, 4)) c.source = parseFactSource(*source);
  if (sqlite3_column_type(s, 5) != SQLITE_NULL) c.confidence = sqlite3_column_double(s, 5);
  c.observedAt = textColumn(s, 6);
  c.originCallFile = textColumn(s, 7);
  if (sqlite3_column_type(s, 8) != SQLITE_NULL) c.originSegmentIndex = sqlite3_column_int64(s, 8);
  if (sqlite3_column_type(s, 9) != SQLITE_NULL) c.triaged = sqlite3_column_int64(s, 9) != 0;
  LastContext context{textColumn(s, 10), textColumn(s, 11), textColumn(s, 12), textColumn(s, 13)};
  // One part is enough to bring the context back, for example a window title alone.
  if (context.bundleID || context.appName || context.docPath || context.windowTitle) {
    c.lastContext = std::move(context);
  }
  return c;
}

// Steps a statement that returns no rows; anything but DONE fails with SQLite's message.
void stepDone(sqlite3* db, sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) {
    throw SQLiteMemoryStore::StoreError(SQLiteMemoryStore::StoreError::Kind::exec, message(db));
  }
}

// Reads every row. A step that fails part-way throws: callers read, filter and replace a
// scope, so returning the rows read so far would delete the rest.
std::vector<StoredCommitment> readAll(sqlite3* db, sqlite3_stmt* s) {
  std::vector<StoredCommitment> rows;
  for (;;) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return rows;
    if (rc != SQLITE_ROW) {
      throw SQLiteMemoryStore::StoreError(SQLiteMemoryStore::StoreError::Kind::exec, message(db));
    }
    rows.push_back(readRow(s));
  }
}

// Both back-ends refuse the ids the file store cannot use as folder names, so a scope
// written here can always be migrated to files.
void refuseUnsafe(const std::optional<std::string>& space) {
  if (space && !Workspace::isValidSpaceId(*space)) {
    // A NUL in the id is shown as a backslash and a zero, because the message would appear cut off
    // there when read as a C string. The one-character std::string is needed: a "\0" literal would
    // convert to an empty string.
    throw Error("refused space id \"" +
                text::sanitizeUtf8(text::replaceAll(*space, std::string(1, '\0'), "\\0")) +
                "\": empty, \".\", \"..\" or holding \"/\" or NUL");
  }
}

}  // namespace

// The base class is initialised before the members, so the payload is copied into the message
// first and only then moved into payload_.
SQLiteMemoryStore::StoreError::StoreError(Kind kind, std::string payload)
    : Error(std::string(kind == Kind::open   ? "sqlite open failed: "
                        : kind == Kind::exec ? "sqlite exec failed: "
                                             : "sqlite prepare failed: ") +
            payload),
      kind_(kind),
      payload_(std::move(payload)) {}

// The _v2 form accepts a connection that still has unfinalized statements and puts off the real
// close until they are gone.
void SQLiteMemoryStore::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

SQLiteMemoryStore::SQLiteMemoryStore(fs::path path) : path_(std::move(path)) { open(); }

SQLiteMemoryStore::SQLiteMemoryStore(const Workspace& workspace)
    : SQLiteMemoryStore(workspace.agentDir() / "brain.db") {}

SQLiteMemoryStore::~SQLiteMemoryStore() = default;

void SQLiteMemoryStore::open() {
  std::error_code ec;
  // A bare file name such as "brain.db" has no parent to create, and a folder that already exists
  // is not an error.
  if (path_.has_parent_path()) fs::create_directories(path_.parent_path(), ec);
  if (ec) throw Error("cannot create " + path_.parent_path().string() + ": " + ec.message());

  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path_.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // SQLite usually hands back a handle even when opening fails. Taking ownership before rc is
  // checked closes it on the throw and still lets its message be read.
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (rc != SQLITE_OK || !db) {
    throw StoreError(StoreError::Kind::open, db ? message(db.get()) : "nil handle");
  }
  sqlite3_busy_timeout(db.get(), 5000);
  // Must be set before the loop below, since exec and migrateSchema work on db_. If they throw out
  // of the constructor, the member's deleter closes the connection.
  db_ = std::move(db);

  // While another connection creates a fresh file, switching it to WAL answers "database
  // is locked" at once: the busy timeout does not cover a journal-mode change. Every step
  // here is idempotent, so a busy one is retried until the other side is done.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    try {
      exec("PRAGMA journal_mode=WAL;");
      exec("PRAGMA synchronous=NORMAL;");
      exec("PRAGMA foreign_keys=ON;");
      exec("PRAGMA secure_delete=ON;");
      migrateSchema();
      return;
    } catch (const StoreError&) {
      // Masking leaves the primary code when an extended one is reported: SQLITE_BUSY_SNAPSHOT is
      // 517, and 517 & 0xff is 5, SQLITE_BUSY. The code is read before the ROLLBACK below, which
      // would replace it.
      const int code = sqlite3_errcode(db_.get()) & 0xff;
      if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) ||
          std::chrono::steady_clock::now() > deadline) {
        throw;
      }
      // The result is ignored because there may be no transaction to roll back.
      sqlite3_exec(db_.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

void SQLiteMemoryStore::migrateSchema() {
  // Does nothing when the table exists, even with fewer columns; that is why the present columns
  // are listed and compared next.
  exec(kCreateTable);
  std::vector<std::string> present;
  {
    // Column 1 of table_info is the column name. The enclosing block finalizes this statement
    // before the table is altered.
    auto info = prepare(db_.get(), "PRAGMA table_info(commitments);");
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
      if (auto name = textColumn(info.get(), 1)) present.push_back(*name);
    }
    if (rc != SQLITE_DONE) throw StoreError(StoreError::Kind::exec, message(db_.get()));
  }
  for (const auto& [column, type] : kLaterColumns) {
    // A table just created above already has all seven, so nothing is added. In an older one the
    // new columns go to the end and existing rows read as NULL there.
    if (std::find(present.begin(), present.end(), column) != present.end()) continue;
    exec(std::string("ALTER TABLE commitments ADD COLUMN ") + column + " " + type + ";");
  }
  exec(kCreateIndex);
  exec(kCreateFts);
}

void SQLiteMemoryStore::exec(const std::string& statement) {
  char* error = nullptr;
  if (sqlite3_exec(db_.get(), statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The text belongs to SQLite's allocator, so it is copied before being freed and the exception
    // carries the copy.
    std::string what = error ? error : "unknown";
    sqlite3_free(error);
    throw StoreError(StoreError::Kind::exec, withStatement(what, statement));
  }
}

void SQLiteMemoryStore::addCommitments(const std::optional<std::string>& space,
                                       const std::vector<StoredCommitment>& items) {
  // Checked before the empty test, so a bad id throws even with nothing to add. An empty add then
  // returns without a transaction and cannot be held up by another connection's lock.
  refuseUnsafe(space);
  if (items.empty()) return;
  write(space, items, false);
}

void SQLiteMemoryStore::replaceCommitments(const std::optional<std::string>& space,
                                           const std::vector<StoredCommitment>& items) {
  refuseUnsafe(space);
  // An empty list is passed on, unlike in addCommitments: it clears the scope.
  write(space, items, true);
}

void SQLiteMemoryStore::write(const std::optional<std::string>& space,
                              const std::vector<StoredCommitment>& items, bool replace) {
  std::lock_guard lock(mutex_);
  // Takes the database's write lock up front, so a busy database is reported, after the 5 s
  // timeout, before any row has changed. It stands outside the try because a failed BEGIN leaves
  // nothing to roll back.
  exec("BEGIN IMMEDIATE;");
  try {
    if (replace) deleteScope(space);
    insertRows(space, items);
    exec("COMMIT;");
  } catch (...) {
    // Uses sqlite3_exec directly, because exec() would throw if the rollback failed and hide the
    // error being rethrown.
    sqlite3_exec(db_.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

void SQLiteMemoryStore::deleteScope(const std::optional<std::string>& space) {
  sqlite3* db = db_.get();
  // The order matters: the first delete finds its rowids through the commitments rows that the
  // second one removes. Swapped, the index entries would stay behind.
  for (const std::string& sql :
       {"DELETE FROM commitments_fts WHERE rowid IN (SELECT id FROM commitments WHERE " +
            condition(space) + ");",
        "DELETE FROM commitments WHERE " + condition(space) + ";"}) {
    auto del = prepare(db, sql);
    if (space) bindText(del.get(), 1, *space);
    stepDone(db, del.get());
  }
}

void SQLiteMemoryStore::insertRows(const std::optional<std::string>& space,
                                   const std::vector<StoredCommitment>& items) {
  if (items.empty()) return;
  sqlite3* db = db_.get();
  auto insert = prepare(db, kInsert);
  auto index = prepare(db, kInsertFts);
  for (const auto& item : items) {
    // A statement that has been stepped must be reset before it takes new bindings, so two
    // prepared statements can serve the whole batch.
    sqlite3_reset(insert.get());
    sqlite3_clear_bindings(insert.get());
    bindRecord(insert.get(), space, item);
    stepDone(db, insert.get());
    sqlite3_reset(index.get());
    // Reads the id that the row insert just received, before another insert can change it, and
    // reuses it as the index rowid.
    sqlite3_bind_int64(index.get(), 1, sqlite3_last_insert_rowid(db));
    bindText(index.get(), 2, item.description);
    stepDone(db, index.get());
  }
}

// Returns whether the change altered anything. An unchanged scope keeps its rows and ids; an
// altered one is deleted and inserted again, so its records get new ids and the order of the
// changed list becomes the stored order.
bool SQLiteMemoryStore::updateCommitments(const std::optional<std::string>& space,
                                          const Change& change) {
  refuseUnsafe(space);
  std::lock_guard lock(mutex_);
  // Read, change and write in one write transaction: another connection's rows cannot
  // slip in between the read and the write and be deleted by it.
  exec("BEGIN IMMEDIATE;");
  try {
    auto read = prepare(db_.get(), "SELECT " + columnList("") + " FROM commitments WHERE " +
                                       condition(space) + " ORDER BY id;");
    if (space) bindText(read.get(), 1, *space);
    const auto records = readAll(db_.get(), read.get());
    // This is the smart pointer's reset: it finalizes the select before its rows are deleted.
    read.reset();
    auto changed = records;
    // Runs with the mutex and the write lock held, so the callback must not call back into this
    // store; the mutex is not recursive. If it throws, the transaction is rolled back.
    change(changed);
    const bool differs = changed != records;
    if (differs) {
      deleteScope(space);
      insertRows(space, changed);
    }
    exec("COMMIT;");
    return differs;
  } catch (...) {
    sqlite3_exec(db_.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

// Each item removes at most one equal record, searching from the end. With records [A, B, A], the
// item A marks index 2 and leaves [A, B]; a second A in the list skips that mark and takes index
// 0. Items without an equal record are ignored.
void SQLiteMemoryStore::removeCommitments(const std::optional<std::string>& space,
                                          const std::vector<StoredCommitment>& items) {
  refuseUnsafe(space);
  if (items.empty()) return;
  removeWhere(space, [&](const std::vector<StoredCommitment>& records) {
    std::vector<bool> gone(records.size(), false);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      for (std::size_t i = records.size(); i-- > 0;) {
        if (!gone[i] && records[i] == *item) {
          gone[i] = true;
          break;
        }
      }
    }
    return gone;
  });
}

int SQLiteMemoryStore::removeCommitments(const std::optional<std::string>& space,
                                         const Selector& drop) {
  // Returns 0 where the other overload throws: adds and replaces refuse such an id, so there is
  // nothing to select from.
  if (space && !Workspace::isValidSpaceId(*space)) return 0;
  return removeWhere(space, [&](const std::vector<StoredCommitment>& records) {
    std::vector<bool> gone(records.size(), false);
    for (std::size_t i = 0; i < records.size(); ++i) gone[i] = drop(records[i]);
    return gone;
  });
}

// choose receives the scope in stored order and must return one flag per record, since the flags
// are indexed by record position. It runs under the mutex and the write lock.
int SQLiteMemoryStore::removeWhere(
    const std::optional<std::string>& space,
    const std::function<std::vector<bool>(const std::vector<StoredCommitment>&)>& choose) {
  std::lock_guard lock(mutex_);
  sqlite3* db = db_.get();
  // The scope is read inside the write transaction, so no other writer's rows can slip in
  // between the read and the deletes.
  exec("BEGIN IMMEDIATE;");
  try {
    // The ids come from a separate select because kColumns leaves them out. Both selects use the
    // same filter and order in one transaction, so ids[i] belongs to records[i].
    std::vector<sqlite3_int64> ids;
    {
      auto select =
          prepare(db, "SELECT id FROM commitments WHERE " + condition(space) + " ORDER BY id;");
      if (space) bindText(select.get(), 1, *space);
      int rc;
      while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(select.get(), 0));
      }
      if (rc != SQLITE_DONE) throw StoreError(StoreError::Kind::exec, message(db));
    }
    auto read = prepare(db, "SELECT " + columnList("") + " FROM commitments WHERE " +
                                condition(space) + " ORDER BY id;");
    if (space) bindText(read.get(), 1, *space);
    auto records = readAll(db, read.get());
    if (records.size() != ids.size()) throw StoreError(StoreError::Kind::exec, "scope changed");

    const std::vector<bool> gone = choose(records);
    int removed = 0;
    auto deleteIndex = prepare(db, "DELETE FROM commitments_fts WHERE rowid = ?;");
    auto deleteRow = prepare(db, "DELETE FROM commitments WHERE id = ?;");
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (!gone[i]) continue;
      for (sqlite3_stmt* statement : {deleteIndex.get(), deleteRow.get()}) {
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, ids[i]);
        stepDone(db, statement);
      }
      ++removed;
    }
    exec("COMMIT;");
    return removed;
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<StoredCommitment> SQLiteMemoryStore::readScope(
    const std::optional<std::string>& space) {
  if (space && !Workspace::isValidSpaceId(*space)) return {};
  std::lock_guard lock(mutex_);
  auto select = prepare(db_.get(), "SELECT " + columnList("") + " FROM commitments WHERE " +
                                       condition(space) + " ORDER BY id;");
  if (space) bindText(select.get(), 1, *space);
  return readAll(db_.get(), select.get());
}

std::vector<StoredCommitment> SQLiteMemoryStore::commitments(const std::string& space) {
  return readScope(space);
}

std::vector<StoredCommitment> SQLiteMemoryStore::globalCommitments() {
  return readScope(std::nullopt);
}

// Turns "near(the end" into "near"* "the"* "end"*. Quoting makes FTS5 operators such as NEAR or OR
// plain words, and terms joined by a blank must all match. Accents are kept here and folded by the
// tokenizer.
std::string SQLiteMemoryStore::matchExpression(const std::string& query) {
  std::string expression;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!expression.empty()) expression += ' ';
    // Words hold only letters and numbers; doubling quotes keeps the term a literal even
    // if a cluster ever carried one.
    expression += '"' + text::replaceAll(word, "\"", "\"\"") + "\"*";
    word.clear();
  };
  for (const auto& character : text::characters(text::toLower(query))) {
    if (text::isLetterOrNumber(character)) {
      word += character;
    } else {
      flush();
    }
  }
  // The loop flushes only at a separator, so a word that ends the query is added here. Flushing an
  // empty word does nothing, which lets runs of separators pass without empty terms.
  flush();
  return expression;
}

std::vector<StoredCommitment> SQLiteMemoryStore::searchCommitments(
    const std::optional<std::string>& space, const std::string& query) {
  const std::string expression = matchExpression(query);
  if (expression.empty()) return {};
  if (space && !Workspace::isValidSpaceId(*space)) return {};
  std::lock_guard lock(mutex_);
  // The full-text index must drive the join: left to itself, SQLite walks the scope by
  // its space index and runs the MATCH once per row, which is quadratic in the scope.
  auto select =
      prepare(db_.get(), "SELECT " + columnList("c.") +
                             "\nFROM commitments_fts f CROSS JOIN commitments c ON c.id = f.rowid"
                             "\nWHERE f.commitments_fts MATCH ? AND " +
                             condition(space, "c.space") + " ORDER BY c.id;");
  // The MATCH text is the first placeholder and the space the second. Results come in stored
  // order, not by relevance.
  bindText(select.get(), 1, expression);
  if (space) bindText(select.get(), 2, *space);
  return readAll(db_.get(), select.get());
}

void SQLiteMemoryStore::compact() {
  std::lock_guard lock(mutex_);
  // Deleted rows leave their tokens in FTS5's segments until the index is merged;
  // VACUUM alone keeps them.
  exec("INSERT INTO commitments_fts(commitments_fts) VALUES('optimize');");
  // The result is not checked, as the checkpoint that decides comes later: in WAL mode VACUUM
  // writes the rebuilt pages to the log, and they must still be moved to the main file.
  sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  exec("VACUUM;");
  // While another connection reads, the log cannot be emptied and the old pages (deleted
  // text among them) stay on disk: that compaction did not do its job and must say so.
  if (sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) !=
      SQLITE_OK) {
    throw StoreError(StoreError::Kind::exec,
                     withStatement(message(db_.get()), "wal_checkpoint(TRUNCATE)"));
  }
}

std::vector<std::string> SQLiteMemoryStore::spaces() {
  std::lock_guard lock(mutex_);
  auto select = prepare(
      db_.get(), "SELECT DISTINCT space FROM commitments WHERE space IS NOT NULL ORDER BY space;");
  std::vector<std::string> ids;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    if (auto id = textColumn(select.get(), 0)) ids.push_back(std::move(*id));
  }
  if (rc != SQLITE_DONE) throw StoreError(StoreError::Kind::exec, message(db_.get()));
  return ids;
}

void SQLiteMemoryStore::checkpoint() noexcept {
  std::lock_guard lock(mutex_);
  // A checkpoint that cannot finish leaves committed rows in the log, where they stay readable, so
  // no data depends on the result.
  sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

}  // namespace lumo
