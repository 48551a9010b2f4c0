// SQLite's functions, resolved at their first call rather than linked. Only the SQLite
// memory store and the backup of a workspace that holds a database call them; linked,
// libsqlite3 stayed mapped (its loader pages and relocated data, about a quarter megabyte
// resident) in every process on the default JSON store, which never opens a database.
// Each function the code calls has its stand-in, with SQLite's own declaration (the header
// checks the signature); a call to one not listed fails at link time, and it is added here.
#include <sqlite3.h>

#include "kit/base/SharedLibrary.hpp"

namespace {

// SQLite is a hard dependency: without it the process stops, as a failed link at start
// would. The first call into it is an open, so nothing is half-written when it does.
template <class F>
F sqliteFunction(const char* name) {
  return reinterpret_cast<F>(lumo::SharedLibrary::kept("libsqlite3.so.0").required(name));
}

}  // namespace

#define LUMO_SQLITE(ret, name, params, args)                       \
  extern "C" ret name params {                                     \
    static const auto real = sqliteFunction<ret(*) params>(#name); \
    return real args;                                              \
  }

LUMO_SQLITE(int, sqlite3_open, (const char* filename, sqlite3** db), (filename, db))
LUMO_SQLITE(int, sqlite3_open_v2, (const char* filename, sqlite3** db, int flags, const char* vfs),
            (filename, db, flags, vfs))
LUMO_SQLITE(int, sqlite3_close, (sqlite3 * db), (db))
LUMO_SQLITE(int, sqlite3_close_v2, (sqlite3 * db), (db))
LUMO_SQLITE(int, sqlite3_busy_timeout, (sqlite3 * db, int ms), (db, ms))
LUMO_SQLITE(int, sqlite3_exec,
            (sqlite3 * db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg,
             char** errmsg),
            (db, sql, callback, arg, errmsg))
LUMO_SQLITE(int, sqlite3_wal_checkpoint_v2,
            (sqlite3 * db, const char* zDb, int eMode, int* pnLog, int* pnCkpt),
            (db, zDb, eMode, pnLog, pnCkpt))
LUMO_SQLITE(sqlite3_int64, sqlite3_last_insert_rowid, (sqlite3 * db), (db))
LUMO_SQLITE(int, sqlite3_errcode, (sqlite3 * db), (db))
LUMO_SQLITE(const char*, sqlite3_errmsg, (sqlite3 * db), (db))
LUMO_SQLITE(const char*, sqlite3_errstr, (int rc), (rc))
LUMO_SQLITE(void, sqlite3_free, (void* p), (p))
LUMO_SQLITE(int, sqlite3_sleep, (int ms), (ms))

LUMO_SQLITE(int, sqlite3_prepare_v2,
            (sqlite3 * db, const char* sql, int nByte, sqlite3_stmt** stmt, const char** tail),
            (db, sql, nByte, stmt, tail))
LUMO_SQLITE(int, sqlite3_step, (sqlite3_stmt * s), (s))
LUMO_SQLITE(int, sqlite3_reset, (sqlite3_stmt * s), (s))
LUMO_SQLITE(int, sqlite3_finalize, (sqlite3_stmt * s), (s))
LUMO_SQLITE(int, sqlite3_clear_bindings, (sqlite3_stmt * s), (s))
LUMO_SQLITE(int, sqlite3_bind_null, (sqlite3_stmt * s, int i), (s, i))
LUMO_SQLITE(int, sqlite3_bind_int, (sqlite3_stmt * s, int i, int v), (s, i, v))
LUMO_SQLITE(int, sqlite3_bind_int64, (sqlite3_stmt * s, int i, sqlite3_int64 v), (s, i, v))
LUMO_SQLITE(int, sqlite3_bind_double, (sqlite3_stmt * s, int i, double v), (s, i, v))
LUMO_SQLITE(int, sqlite3_bind_text,
            (sqlite3_stmt * s, int i, const char* v, int n, void (*destructor)(void*)),
            (s, i, v, n, destructor))
LUMO_SQLITE(int, sqlite3_column_type, (sqlite3_stmt * s, int i), (s, i))
LUMO_SQLITE(int, sqlite3_column_bytes, (sqlite3_stmt * s, int i), (s, i))
LUMO_SQLITE(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * s, int i), (s, i))
LUMO_SQLITE(double, sqlite3_column_double, (sqlite3_stmt * s, int i), (s, i))
LUMO_SQLITE(const unsigned char*, sqlite3_column_text, (sqlite3_stmt * s, int i), (s, i))

LUMO_SQLITE(sqlite3_backup*, sqlite3_backup_init,
            (sqlite3 * dest, const char* destName, sqlite3* source, const char* sourceName),
            (dest, destName, source, sourceName))
LUMO_SQLITE(int, sqlite3_backup_step, (sqlite3_backup * b, int pages), (b, pages))
LUMO_SQLITE(int, sqlite3_backup_finish, (sqlite3_backup * b), (b))
