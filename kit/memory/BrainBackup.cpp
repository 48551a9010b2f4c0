#include "kit/memory/BrainBackup.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/BrainHardening.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

// SQLite rewrites its files in place (a scrub of one snapshot opens its database): a link
// would carry a half-checkpointed page into every snapshot that shares it.
bool writtenInPlaceBySqlite(const std::string& name) {
  for (const char* suffix : {".db", ".db-wal", ".db-shm", ".db-journal"}) {
    if (name.ends_with(suffix)) return true;
  }
  return false;
}

bool isSqliteCompanion(const std::string& name) {
  return name.ends_with(".db-wal") || name.ends_with(".db-shm") || name.ends_with(".db-journal");
}

// A database copied through SQLite's backup interface: one consistent state of it whatever
// other connections commit meanwhile (a plain copy can take pages from either side of a
// commit, and the -wal at another moment than the file). False when `source` does not
// open as a database; the caller then copies its bytes.
bool copyDatabase(const fs::path& source, const fs::path& target) {
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  sqlite3* raw = nullptr;
  const int openedFrom =
      sqlite3_open_v2(source.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  const std::unique_ptr<sqlite3, Closer> from(raw);
  if (openedFrom != SQLITE_OK) return false;
  sqlite3_busy_timeout(from.get(), 5000);
  // Reading the schema is what tells a database from other bytes named ".db".
  if (sqlite3_exec(from.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    return false;
  raw = nullptr;
  const int openedTo =
      sqlite3_open_v2(target.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  const std::unique_ptr<sqlite3, Closer> to(raw);
  if (openedTo != SQLITE_OK) throw Error("cannot create " + target.string());
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (backup == nullptr)
    throw Error("cannot copy " + source.string() + ": " + sqlite3_errmsg(to.get()));
  int rc;
  // A step that meets a writer's lock waits and tries again; a commit by another
  // connection restarts the copy, so the result is always one state of the database.
  while ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK || rc == SQLITE_BUSY ||
         rc == SQLITE_LOCKED) {
    if (rc != SQLITE_OK) sqlite3_sleep(20);
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    throw Error("cannot copy " + source.string() + ": " + sqlite3_errstr(rc));
  }
  return true;
}

// Whether two open regular files hold the same bytes.
bool sameBytes(int a, int b, off_t size) {
  std::vector<char> left(std::min<off_t>(size, off_t{1} << 16)), right(left.size());
  for (off_t done = 0; done < size;) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(size - done, left.size()));
    const ssize_t n = ::pread(a, left.data(), want, done);
    if (n <= 0) return false;
    const auto got = static_cast<std::size_t>(n);
    for (std::size_t at = 0; at < got;) {
      const ssize_t m = ::pread(b, right.data() + at, got - at, done + static_cast<off_t>(at));
      if (m <= 0) return false;
      at += static_cast<std::size_t>(m);
    }
    if (std::memcmp(left.data(), right.data(), got) != 0) return false;
    done += static_cast<off_t>(got);
  }
  return true;
}

// The newest earlier snapshot (a real folder named by a day before `today`), whose
// unchanged files the new one shares; empty when there is none.
fs::path previousSnapshot(const fs::path& backups, const std::string& today) {
  std::string best;
  std::error_code ec;
  for (fs::directory_iterator it(backups, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isDayKey(name) || !(name < today) || name <= best) continue;
    if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
    best = name;
  }
  return best.empty() ? fs::path() : backups / best;
}

// A file or folder that went between its listing and its copy: a live workspace renames
// and deletes as the copy runs (a write's temporary, a forget's marker, a merged folder).
bool vanished(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

// ".<name>.tmp-<id>": a write in flight, or one a kill cut short; never a record.
bool isWriteTemporary(const std::string& name) {
  return name.size() > 1 && name.front() == '.' && name.find(".tmp-") != std::string::npos;
}

// The record of forgets not yet finished: it names what is being erased, and a snapshot
// would keep it after the forget is done.
bool isForgetRecord(const fs::path& path) {
  return path.parent_path().filename() == "agent" &&
         path.filename().string().rfind("forget-pending.json", 0) == 0;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// A recursive copy that follows folder links (a linked folder is copied as a folder) but
// never leaves the workspace, never copies the snapshots into themselves, and never enters
// a folder it is already inside (by device and inode), so link loops end.
// A file whose bytes equal its copy in the previous snapshot becomes a hard link to that
// copy instead. Only snapshots share an inode, never a snapshot and the live workspace, so
// however Lumo later writes a live file (in place, appended, replaced) no snapshot changes.
class SnapshotCopier {
 public:
  explicit SnapshotCopier(const Workspace& workspace) {
    std::error_code ec;
    root_ = fs::weakly_canonical(workspace.root(), ec);
    if (ec) root_ = fs::absolute(workspace.root());
    backups_ = root_ / BrainBackup::folderName;
  }

  // `earlier` is the same folder in the previous snapshot (empty when none).
  void copyFolder(const fs::path& source, const fs::path& target, const fs::path& earlier) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) {
      if (errno == ENOENT) return;
      throw Error("cannot read " + source.string());
    }
    if (!allowed(source)) return;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (!ancestors_.insert(id).second) {
      log("memory", "backup: skipped a link back into its own folder at " + source.string());
      return;
    }
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) throw Error("cannot create " + target.string() + ": " + ec.message());

    fs::directory_iterator it(source, ec);
    if (vanished(ec)) return;
    if (ec) throw Error("cannot list " + source.string() + ": " + ec.message());
    std::vector<fs::path> entries;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!isWriteTemporary(name) && !isForgetRecord(it->path())) entries.push_back(it->path());
    }
    if (vanished(ec)) return;
    if (ec) throw Error("cannot list " + source.string() + ": " + ec.message());
    // Databases first: whether one copied through SQLite decides whether its -wal is copied.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const fs::path& p) { return p.filename().string().ends_with(".db"); });
    for (const auto& entry : entries) {
      const auto name = entry.filename();
      copyEntry(entry, target / name, earlier.empty() ? earlier : earlier / name);
    }
    ancestors_.erase(id);
  }

 private:
  bool allowed(const fs::path& folder) const {
    std::error_code ec;
    auto resolved = fs::canonical(folder, ec);
    if (ec) return false;
    if (!isWithin(resolved, root_) || isWithin(resolved, backups_)) {
      log("memory", "backup: skipped " + folder.string() + " (outside the workspace)");
      return false;
    }
    return true;
  }

  // Links `target` to `earlier` when that is a regular file holding exactly the bytes
  // `source` holds now, under the same permissions. False means copy.
  static bool linkIfUnchanged(const fs::path& source, const fs::path& earlier,
                              const fs::path& target) {
    if (earlier.empty() || writtenInPlaceBySqlite(source.filename().string())) return false;
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const UniqueFd was(::open(earlier.c_str(), kFlags));
    const UniqueFd now(was ? ::open(source.c_str(), kFlags) : -1);
    struct stat a {};
    struct stat b {};
    if (!now || ::fstat(was.get(), &a) != 0 || ::fstat(now.get(), &b) != 0) return false;
    if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) || a.st_size != b.st_size) return false;
    // A link keeps the earlier copy's permissions; a file closed up since gets a copy.
    if ((a.st_mode & 07777) != (b.st_mode & 07777)) return false;
    if (!sameBytes(now.get(), was.get(), b.st_size)) return false;
    // Too many links already (or any other refusal): a copy does the same job.
    return ::link(earlier.c_str(), target.c_str()) == 0;
  }

  void copyEntry(const fs::path& source, const fs::path& target, const fs::path& earlier) {
    std::error_code ec;
    auto status = fs::symlink_status(source, ec);
    if (vanished(ec) || !fs::exists(status)) return;
    if (ec) throw Error("cannot read " + source.string() + ": " + ec.message());
    if (fs::is_symlink(status)) {
      if (fs::is_directory(fs::status(source, ec))) {
        copyFolder(source, target, earlier);
      } else {
        fs::copy_symlink(source, target, ec);
        if (ec) throw Error("cannot copy " + source.string() + ": " + ec.message());
      }
    } else if (fs::is_directory(status)) {
      copyFolder(source, target, earlier);
    } else if (fs::is_regular_file(status)) {
      const std::string name = source.filename().string();
      // The database's copy holds what its -wal held; a -wal copied apart would not match.
      if (isSqliteCompanion(name)) {
        const std::string db = name.substr(0, name.rfind(".db-") + 3);
        if (databases_.count(source.parent_path() / db) != 0) return;
      }
      if (name.ends_with(".db") && copyDatabase(source, target)) {
        databases_.insert(source);
        return;
      }
      if (linkIfUnchanged(source, earlier, target)) return;
      fs::copy_file(source, target, fs::copy_options::none, ec);
      if (ec) {
        std::error_code gone;
        if (vanished(ec) && !fs::exists(fs::symlink_status(source, gone))) return;
        throw Error("cannot copy " + source.string() + ": " + ec.message());
      }
    }
    // Sockets, pipes and devices hold no memory worth keeping; a copy would block or fail.
  }

  fs::path root_;
  fs::path backups_;
  std::set<std::pair<dev_t, ino_t>> ancestors_;
  std::set<fs::path> databases_;  // copied through SQLite
};

}  // namespace

bool BrainBackup::taken(const Workspace& workspace, const std::string& day) {
  std::error_code ec;
  return isSafePathComponent(day) && fs::is_directory(workspace.root() / folderName / day, ec);
}

std::filesystem::path BrainBackup::guardedPath(const Workspace& workspace) {
  return workspace.root() / folderName / ".snapshot";
}

std::optional<fs::path> BrainBackup::run(const Workspace& workspace, const std::string& today) {
  if (!isSafePathComponent(today) || today.front() == '.') return std::nullopt;
  const auto backups = workspace.root() / folderName;
  const auto snapshot = backups / today;
  // The copy is made under a hidden name and renamed to the day when whole: a run cut
  // short leaves no day that reads as a snapshot, and the next run starts it again.
  const auto partial = backups / ("." + today + ".partial");
  std::error_code ec;
  if (fs::exists(fs::symlink_status(snapshot, ec))) return std::nullopt;

  try {
    fs::create_directories(backups, ec);
    if (ec) throw Error("cannot create " + backups.string() + ": " + ec.message());
    // One copy at a time: of two runs at once the second finds the day done. A forget
    // takes the same lock before it scrubs the snapshots.
    const FileLock::Guard guard(guardedPath(workspace));
    if (fs::exists(fs::symlink_status(snapshot, ec))) return std::nullopt;
    fs::remove_all(partial, ec);  // what a run killed mid-copy left
    if (ec) throw Error("cannot clear " + partial.string() + ": " + ec.message());
    if (::mkdir(partial.c_str(), 0777) != 0) {
      throw Error("cannot create " + partial.string() + ": " + std::strerror(errno));
    }
    BrainHardening::excludeFromBackup(backups);
    const fs::path previous = previousSnapshot(backups, today);
    SnapshotCopier copier(workspace);
    copier.copyFolder(workspace.agentDir(), partial / "agent",
                      previous.empty() ? previous : previous / "agent");
    copier.copyFolder(workspace.spacesDir(), partial / "spaces",
                      previous.empty() ? previous : previous / "spaces");
    if (::rename(partial.c_str(), snapshot.c_str()) != 0) {
      throw Error("cannot name " + snapshot.string() + ": " + std::strerror(errno));
    }
    const UniqueFd folder(::open(backups.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return snapshot;
  } catch (const std::exception& e) {
    log("memory", std::string("backup of ") + today + " failed: " + e.what());
    fs::remove_all(partial, ec);
    return std::nullopt;
  }
}

}  // namespace lumo
