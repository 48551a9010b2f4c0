// The SQLite memory store beside raw sqlite3 doing the same statements in the same run:
//   bulk add of 10,000 commitments in one call  vs  one raw transaction of the same inserts
//   search of one scope of 10,000 / 100,000     vs  the raw FTS5 MATCH query (target: 1.3x)
//   compact() of a 100,000-row database         vs  raw VACUUM + truncating checkpoint
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include "bench/BenchPairs.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/SampleCommitments.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"

namespace fs = std::filesystem;
using namespace lumo;

namespace {

// Times the SQLite store against a bare connection issuing equivalent SQL, in pairs for bulk add,
// search and compaction. Sample rows come from a deterministic generator, so both sides of a pair
// handle identical data. The bulk-add pair recreates its database on each iteration with the timer
// paused, while the search and compaction pairs open files that filledDatabase fills once per size
// and keeps until exit. Registration at the end fixes the run order and the names by which the
// pairs are matched.
const char* const kWords[] = {"send",     "renewal", "quote",  "invoice", "review",
                              "contract", "call",    "draft",  "deck",    "budget",
                              "hiring",   "launch",  "report", "legal"};

// The three words act as base-14 digits of i, lowest first, so combinations repeat only after
// 2,744 rows and the account number keeps each text distinct. For i = 227 the digits are 3, 2 and
// 1, giving "invoice the quote renewal for account 227".
std::string description(int i) {
  return std::string(kWords[i % 14]) + " the " + kWords[(i / 14) % 14] + " " +
         kWords[(i / 196) % 14] + " for account " + std::to_string(i);
}
std::vector<StoredCommitment> samples(int n) { return sampleCommitments(n, description); }

void removeDatabase(const fs::path& db) {
  // The write-ahead log and shared-memory files go with the main file, so a new database never
  // starts beside an old log. Removing a file that does not exist is no error, which covers the
  // first iteration.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db.string() + suffix);
}

// A plain connection set up as the store sets itself up.
class Raw {
 public:
  explicit Raw(const fs::path& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON;");
  }
  ~Raw() { sqlite3_close_v2(db_); }
  sqlite3* get() const { return db_; }
  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
  }
  // The caller owns the returned statement and must finalize it.
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    return s;
  }

 private:
  sqlite3* db_ = nullptr;
};

void bindText(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
  if (v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporaries such as
    // std::string("acme"), which are gone before the statement is stepped.
    sqlite3_bind_text(s, i, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(s, i);
  }
}

void rawInsertAll(Raw& raw, const std::vector<StoredCommitment>& items) {
  // IMMEDIATE takes the write lock up front, and the single transaction means one commit for all
  // rows instead of one per insert.
  raw.exec("BEGIN IMMEDIATE;");
  sqlite3_stmt* insert = raw.prepare(
      "INSERT INTO commitments (space, description, direction, dueDate, sourceFile, source, "
      "confidence, "
      "observedAt, originCallFile, originSegmentIndex, triaged, lc_bundleID, lc_appName, "
      "lc_docPath, "
      "lc_windowTitle) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  sqlite3_stmt* index =
      raw.prepare("INSERT INTO commitments_fts (rowid, description) VALUES (?, ?);");
  for (const auto& c : items) {
    // A stepped statement must be reset before it can be bound again. Reset keeps the old
    // bindings, so every parameter is bound anew for each row.
    sqlite3_reset(insert);
    bindText(insert, 1, std::string("acme"));
    bindText(insert, 2, c.description);
    bindText(insert, 3, c.direction);
    bindText(insert, 4, c.dueDate);
    bindText(insert, 5, c.sourceFile);
    bindText(insert, 6, std::string("perception"));
    // Confidence and lastContext are dereferenced directly, so items must have both filled, as
    // sampleCommitment does.
    sqlite3_bind_double(insert, 7, *c.confidence);
    bindText(insert, 8, c.observedAt);
    for (int i = 9; i <= 11; ++i) sqlite3_bind_null(insert, i);
    bindText(insert, 12, c.lastContext->bundleID);
    bindText(insert, 13, c.lastContext->appName);
    bindText(insert, 14, c.lastContext->docPath);
    bindText(insert, 15, c.lastContext->windowTitle);
    sqlite3_step(insert);
    sqlite3_reset(index);
    // Read after the commitments insert and before the index insert, so the index entry gets the
    // rowid of its own commitment. The search joins on that equality.
    sqlite3_bind_int64(index, 1, sqlite3_last_insert_rowid(raw.get()));
    bindText(index, 2, c.description);
    sqlite3_step(index);
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(index);
  raw.exec("COMMIT;");
}

// One filled database per size, built once for the whole run.
const fs::path& filledDatabase(int rows) {
  static ScratchFolder scratch;
  static std::map<int, fs::path> built;
  auto it = built.find(rows);
  if (it != built.end()) return it->second;
  const fs::path db = scratch.root / ("filled-" + std::to_string(rows) + ".db");
  // The temporary store is destroyed at the end of this statement, before any benchmark opens the
  // file.
  SQLiteMemoryStore(db).addCommitments("acme", samples(rows));
  // Map nodes do not move, so references handed out earlier stay valid when another size is added.
  return built.emplace(rows, db).first->second;
}

void BM_StoreBulkAdd(benchmark::State& state) {
  ScratchFolder scratch;
  const fs::path db = scratch.root / "brain.db";
  const auto items = samples(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    removeDatabase(db);
    auto store = std::make_unique<SQLiteMemoryStore>(db);
    state.ResumeTiming();
    store->addCommitments("acme", items);
    state.PauseTiming();
    // Destroyed while the timer is paused, so teardown is not counted and the store is gone before
    // the next iteration deletes its files.
    store.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RawBulkAdd(benchmark::State& state) {
  ScratchFolder scratch;
  const fs::path db = scratch.root / "brain.db";
  const auto items = samples(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    removeDatabase(db);
    // The braces matter: with parentheses this would declare a variable named db instead of
    // creating a store from the path.
    SQLiteMemoryStore{db};  // the same schema
    auto raw = std::make_unique<Raw>(db);
    state.ResumeTiming();
    rawInsertAll(*raw, items);
    state.PauseTiming();
    raw.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Two words that together match about one row in 200.
const char* const kQuery = "renewal hiring";

void BM_StoreSearch(benchmark::State& state) {
  SQLiteMemoryStore store(filledDatabase(static_cast<int>(state.range(0))));
  std::size_t found = 0;
  for (auto _ : state) {
    auto rows = store.searchCommitments("acme", kQuery);
    found = rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(found);
}

void BM_RawSearch(benchmark::State& state) {
  Raw raw(filledDatabase(static_cast<int>(state.range(0))));
  // Quoted prefix terms side by side are an implicit AND in FTS5, in any order. Row 141, "renewal
  // the hiring send for account 141", matches.
  const std::string expression = "\"renewal\"* \"hiring\"*";
  std::size_t found = 0;
  for (auto _ : state) {
    // Prepared inside the loop, so each search pays for compiling its SQL. SQLite does not reorder
    // a CROSS JOIN, so the index match drives and commitments are looked up by id.
    sqlite3_stmt* s = raw.prepare(
        "SELECT c.description, c.direction, c.dueDate, c.sourceFile, c.source, c.confidence, "
        "c.observedAt, "
        "c.originCallFile, c.originSegmentIndex, c.triaged, c.lc_bundleID, c.lc_appName, "
        "c.lc_docPath, "
        "c.lc_windowTitle\nFROM commitments_fts f CROSS JOIN commitments c ON c.id = f.rowid\n"
        "WHERE f.commitments_fts MATCH ? AND c.space = ? ORDER BY c.id;");
    sqlite3_bind_text(s, 1, expression.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, "acme", -1, SQLITE_TRANSIENT);
    found = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int i = 0; i < 14; ++i) benchmark::DoNotOptimize(sqlite3_column_text(s, i));
      ++found;
    }
    sqlite3_finalize(s);
  }
  state.counters["rows"] = static_cast<double>(found);
}

void BM_StoreCompact(benchmark::State& state) {
  SQLiteMemoryStore store(filledDatabase(static_cast<int>(state.range(0))));
  for (auto _ : state) store.compact();
}

void BM_RawVacuum(benchmark::State& state) {
  Raw raw(filledDatabase(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // Empties the log first, so VACUUM starts from a fully merged file. In WAL mode VACUUM writes
    // the rebuilt database through the log, hence the second checkpoint.
    sqlite3_wal_checkpoint_v2(raw.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    raw.exec("VACUUM;");
    sqlite3_wal_checkpoint_v2(raw.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
}

}  // namespace

BENCHMARK(BM_RawBulkAdd)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreBulkAdd)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSearch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreSearch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
// Benchmarks run in registration order by default, so compaction rewrites the shared 100,000-row
// file only after the searches have used it.
BENCHMARK(BM_RawVacuum)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreCompact)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each path beside its baseline, for the table that ends the run.
LUMO_BENCH_PAIR("sqlite store: bulk add 10,000", "BM_StoreBulkAdd/10000", "BM_RawBulkAdd/10000");
LUMO_BENCH_PAIR("sqlite store: search a scope of 10,000", "BM_StoreSearch/10000",
                "BM_RawSearch/10000");
LUMO_BENCH_PAIR("sqlite store: search a scope of 100,000", "BM_StoreSearch/100000",
                "BM_RawSearch/100000");
// A fixed iteration count becomes part of the benchmark's name, so the suffix here must change
// along with Iterations(3).
LUMO_BENCH_PAIR("sqlite store: compact 100,000 rows", "BM_StoreCompact/100000/iterations:3",
                "BM_RawVacuum/100000/iterations:3");
