#include "kit/memory/BrainBackup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "kit/base/Error.hpp"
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
    if (ec) throw Error("cannot list " + source.string() + ": " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      const auto name = it->path().filename();
      copyEntry(it->path(), target / name, earlier.empty() ? earlier : earlier / name);
    }
    if (ec) throw Error("cannot list " + source.string() + ": " + ec.message());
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
      if (linkIfUnchanged(source, earlier, target)) return;
      fs::copy_file(source, target, fs::copy_options::none, ec);
      if (ec) throw Error("cannot copy " + source.string() + ": " + ec.message());
    }
    // Sockets, pipes and devices hold no memory worth keeping; a copy would block or fail.
  }

  fs::path root_;
  fs::path backups_;
  std::set<std::pair<dev_t, ino_t>> ancestors_;
};

}  // namespace

std::optional<fs::path> BrainBackup::run(const Workspace& workspace, const std::string& today) {
  if (!isSafePathComponent(today)) return std::nullopt;
  const auto backups = workspace.root() / folderName;
  const auto snapshot = backups / today;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(snapshot, ec))) return std::nullopt;

  try {
    fs::create_directories(backups, ec);
    if (ec) throw Error("cannot create " + backups.string() + ": " + ec.message());
    // Creating the day's folder claims the snapshot: of two runs at once, only one copies,
    // and the other neither reports a half copy nor removes it as its own failure.
    if (::mkdir(snapshot.c_str(), 0777) != 0) {
      if (errno == EEXIST) return std::nullopt;
      throw Error("cannot create " + snapshot.string() + ": " + std::strerror(errno));
    }
    BrainHardening::excludeFromBackup(backups);
    const fs::path previous = previousSnapshot(backups, today);
    SnapshotCopier copier(workspace);
    copier.copyFolder(workspace.agentDir(), snapshot / "agent",
                      previous.empty() ? previous : previous / "agent");
    copier.copyFolder(workspace.spacesDir(), snapshot / "spaces",
                      previous.empty() ? previous : previous / "spaces");
    return snapshot;
  } catch (const std::exception& e) {
    log("memory", std::string("backup of ") + today + " failed: " + e.what());
    fs::remove_all(snapshot, ec);
    return std::nullopt;
  }
}

}  // namespace lumo
