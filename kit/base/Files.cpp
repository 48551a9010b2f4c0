#include "kit/base/Files.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>

#include "kit/base/Error.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Uuid.hpp"

namespace lumo {
namespace fs = std::filesystem;

void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

namespace {

[[noreturn]] void fail(std::string_view what, const fs::path& path, int error) {
  throw Error(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

// Writes every byte, resuming after interrupts and short writes; returns errno or 0.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void createParent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) fail("cannot create folder for", path, ec.value());
}

// Some file systems refuse fsync on a directory; the rename itself already happened.
// False only when the folder could not be opened or the sync failed for want of I/O.
bool syncFolder(const fs::path& folder) {
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return false;
  return ::fsync(dir.get()) == 0 || errno == EINVAL || errno == EROFS;
}

thread_local FolderSyncBatch* openBatch = nullptr;

}  // namespace

FolderSyncBatch::FolderSyncBatch() : outer_(openBatch) { openBatch = this; }

FolderSyncBatch::~FolderSyncBatch() {
  openBatch = outer_;
  if (outer_) {
    for (const auto& folder : folders_) outer_->owe(folder);
  } else if (!flush()) {
    log("files", "a folder of a batch of rewrites could not be synced");
  }
}

FolderSyncBatch* FolderSyncBatch::current() { return openBatch; }

void FolderSyncBatch::owe(const fs::path& folder) {
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end())
    folders_.push_back(folder);
}

bool FolderSyncBatch::flush() {
  bool all = true;
  for (const auto& folder : folders_) {
    // A folder removed since (a scrub may drop what it rewrote) owes nothing.
    std::error_code ec;
    if (!fs::exists(folder, ec) && !ec) continue;
    all = syncFolder(folder) && all;
  }
  folders_.clear();
  return all;
}

std::optional<std::string> readFile(const fs::path& path, struct stat* opened) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it changes nothing for
  // a regular file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxReadBytes) return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > kMaxReadBytes) return std::nullopt;  // grew past the bound while read
  }
  if (opened) *opened = st;
  return out;
}

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
  if (path.filename().empty()) fail("cannot write", path, EISDIR);
  createParent(path);
  const fs::path folder = path.parent_path();
  const fs::path temp = folder / ("." + path.filename().string() + ".tmp-" + newUuid());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) fail("cannot create temporary file for", path, errno);

  int error = writeAll(fd.get(), bytes);
  const char* step = "cannot write";
  if (error == 0 && ::fsync(fd.get()) != 0) {
    error = errno;
    step = "cannot flush";
  }
  if (error == 0 && ::close(fd.release()) != 0) {
    error = errno;
    step = "cannot close";
  }
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    step = "cannot replace";
  }
  if (error != 0) {
    fd.reset();
    ::unlink(temp.c_str());
    fail(step, path, error);
  }
  if (auto* batch = FolderSyncBatch::current()) {
    batch->owe(folder);
  } else {
    syncFolder(folder);
  }
}

std::optional<OpenFileFacts> openFileFacts(int fd) {
  struct statx sx {};
  constexpr unsigned kMask = STATX_TYPE | STATX_NLINK | STATX_SIZE | STATX_INO;
  if (::statx(fd, "", AT_EMPTY_PATH, kMask, &sx) != 0 || (sx.stx_mask & kMask) != kMask) {
    return std::nullopt;
  }
  return OpenFileFacts{S_ISREG(sx.stx_mode), sx.stx_nlink, sx.stx_size,
                       makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
}

std::optional<OpenFileFacts> pathFileFacts(const fs::path& path, bool followLinks) {
  struct statx sx {};
  constexpr unsigned kMask = STATX_TYPE | STATX_NLINK | STATX_SIZE | STATX_INO;
  const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::statx(AT_FDCWD, path.c_str(), flags, kMask, &sx) != 0 || (sx.stx_mask & kMask) != kMask) {
    return std::nullopt;
  }
  return OpenFileFacts{S_ISREG(sx.stx_mode), sx.stx_nlink, sx.stx_size,
                       makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
}

namespace {

// Bumped in every forked child: a descriptor kept from before the fork is shared with the
// parent, and an flock on it would not exclude the parent.
std::atomic<unsigned> forkGeneration{0};

unsigned currentForkGeneration() {
  static const bool registered = [] {
    ::pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); });
    return true;
  }();
  (void)registered;
  return forkGeneration.load(std::memory_order_relaxed);
}

// Releases an flock on leaving, exceptions included.
struct FlockRelease {
  int fd;
  ~FlockRelease() {
    if (fd >= 0) ::flock(fd, LOCK_UN);
  }
};

int lockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

LineAppender::LineAppender(fs::path path, AppendOptions options)
    : path_(std::move(path)), options_(options) {}

void LineAppender::release() {
  const std::lock_guard<std::mutex> serial(mutex_);
  fd_.reset();
  knownEnd_.reset();
}

void LineAppender::append(std::string_view line) {
  const std::lock_guard<std::mutex> serial(mutex_);
  const unsigned generation = currentForkGeneration();
  if (fd_ && forkGeneration_ != generation) {
    fd_.reset();
    knownEnd_.reset();
  }
  std::uint64_t size = 0;
  for (bool madeFolder = false;;) {
    if (fd_) {
      // The kept file: locked, and still the one the path names?
      if (const int error = lockExclusive(fd_.get()); error != 0) {
        fd_.reset();
        fail("cannot lock", path_, error);
      }
      const auto now = pathFileFacts(path_, options_.followLinks);
      if (now && now->regular && now->device == device_ && now->inode == inode_) {
        size = now->size;
        break;
      }
      // Replaced (a rewrite renamed another file over it) or removed: the line belongs in
      // the file the path names now.
      ::flock(fd_.get(), LOCK_UN);
      fd_.reset();
      knownEnd_.reset();
      continue;
    }
    // Read access too: the last byte decides whether a torn line needs closing first.
    // O_NONBLOCK so a FIFO in the file's place cannot block the open; the check below then
    // refuses it (a write into a pipe or device would be lost or hang).
    const int flags = O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK |
                      (options_.followLinks ? 0 : O_NOFOLLOW);
    int raw;
    do {
      raw = ::open(path_.c_str(), flags, 0600);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0 && errno == ENOENT && !madeFolder) {
      createParent(path_);
      madeFolder = true;
      continue;
    }
    if (raw < 0) fail("cannot open", path_, errno);
    UniqueFd fd(raw);
    // The last-byte check and the write must not see another appender's write half-done,
    // or a finished line would read as torn; the lock also covers other processes.
    if (const int error = lockExclusive(fd.get()); error != 0) fail("cannot lock", path_, error);
    const auto facts = openFileFacts(fd.get());
    if (!facts) fail("cannot inspect", path_, errno);
    if (!facts->regular) fail("cannot append to", path_, EINVAL);
    // A rewrite replaced the file while this waited for the lock: open the one there now.
    if (facts->links == 0) continue;
    fd_ = std::move(fd);
    device_ = facts->device;
    inode_ = facts->inode;
    forkGeneration_ = generation;
    knownEnd_.reset();
    size = facts->size;
    break;
  }
  const FlockRelease unlock{fd_.get()};

  std::string record;
  record.reserve(line.size() + 2);
  if (size > 0 && knownEnd_ != size) {
    char last = '\n';
    ssize_t n;
    do {
      n = ::pread(fd_.get(), &last, 1, static_cast<off_t>(size) - 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) fail("cannot read", path_, n < 0 ? errno : EIO);
    if (last != '\n') record += '\n';
  }
  record.append(line).append("\n");
  // Past the bound no reader would see the line: refused here, where it can be said.
  if (options_.maxBytes != 0 && size + record.size() > options_.maxBytes) {
    throw Error("file full: " + path_.string() + " holds " + std::to_string(size) +
                " bytes, the line would pass " + std::to_string(options_.maxBytes));
  }
  knownEnd_.reset();
  if (const int error = writeAll(fd_.get(), record); error != 0) {
    // A full disk can take part of the line: cut back to where it started (the lock keeps
    // other appenders out, so that is still the end), so what is there reads as it did; a
    // failed cut leaves a torn line, which the next append closes.
    [[maybe_unused]] const int cut = ::ftruncate(fd_.get(), static_cast<off_t>(size));
    fail("cannot append to", path_, error);
  }
  knownEnd_ = size + record.size();
}

namespace {

// The appenders appendLine keeps: a handful of paths are appended to over and over (the
// trace, a log, the ledgers); the least recently used goes when a new path needs room.
class KeptAppenders {
 public:
  static KeptAppenders& shared() {
    static KeptAppenders* kept = new KeptAppenders;  // outlives other statics' destructors
    return *kept;
  }
  std::shared_ptr<LineAppender> get(const fs::path& path, const AppendOptions& options) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++clock_;
    for (auto& entry : entries_) {
      if (entry.appender->path().native() == path.native() &&
          entry.appender->options() == options) {
        entry.used = clock_;
        return entry.appender;
      }
    }
    auto appender = std::make_shared<LineAppender>(path, options);
    if (entries_.size() >= kMax) {
      auto oldest = entries_.begin();
      for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->used < oldest->used) oldest = it;
      entries_.erase(oldest);
    }
    entries_.push_back({appender, clock_});
    return appender;
  }
  void release(const fs::path& path) {
    std::vector<std::shared_ptr<LineAppender>> going;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      std::erase_if(entries_, [&](const Entry& entry) {
        if (entry.appender->path().native() != path.native()) return false;
        going.push_back(entry.appender);
        return true;
      });
    }
    // Closed as the last holder lets go: one in use on another thread finishes its line
    // first. Never waited for here: the caller may hold the very lock that line waits on.
  }

 private:
  static constexpr std::size_t kMax = 16;
  struct Entry {
    std::shared_ptr<LineAppender> appender;
    std::uint64_t used;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
};

}  // namespace

void appendLine(const fs::path& path, std::string_view line, const AppendOptions& options) {
  KeptAppenders::shared().get(path, options)->append(line);
}

void releaseAppendedFile(const fs::path& path) { KeptAppenders::shared().release(path); }

namespace {

std::mutex noticesMutex;
std::vector<FileNotice>& notices() {
  static std::vector<FileNotice> kept;
  return kept;
}

void addNotice(FileNotice notice) {
  std::lock_guard guard(noticesMutex);
  auto& kept = notices();
  std::erase_if(
      kept, [&](const FileNotice& n) { return n.file == notice.file && n.kind == notice.kind; });
  kept.push_back(std::move(notice));
}

bool stillHolds(const FileNotice& n) {
  if (n.kind == FileNotice::Kind::setAside) return existsAtAll(n.copy);
  if (!existsAtAll(n.file)) return false;
  // Readable again (its mode mended, a regular file back in its place): nothing to tell.
  UniqueFd fd(::open(n.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  return !fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode);
}

}  // namespace

bool existsAtAll(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::vector<FileNotice> fileNotices() {
  std::vector<FileNotice> copy;
  {
    std::lock_guard guard(noticesMutex);
    copy = notices();
  }
  // Checked outside the lock: a read may take a while on a slow disk.
  std::erase_if(copy, [](const FileNotice& n) { return !stillHolds(n); });
  return copy;
}

void noteUnreadable(const fs::path& file, std::string_view area) {
  log(area, file.filename().string() + " exists but cannot be read; nothing was written over it");
  addNotice({FileNotice::Kind::unreadable, file, {}});
}

std::optional<fs::path> setAsideCorrupt(const fs::path& path, std::string_view area) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;

  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);

  const std::string name = path.filename().string();
  const std::string base = name + ".corrupt-" + stamp;
  // Never let a second set-aside within the same second replace the first copy.
  fs::path target = path.parent_path() / base;
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
    target = path.parent_path() / (base + "-" + std::to_string(n));
  }
  if (::rename(path.c_str(), target.c_str()) != 0) {
    log(area, "could not set aside undecodable " + name + ": " + std::strerror(errno));
    return std::nullopt;
  }
  log(area, "set aside undecodable " + name + " as " + target.filename().string());
  addNotice({FileNotice::Kind::setAside, path, target});
  return target;
}

std::vector<fs::path> leftoverTemporaries(const fs::path& target) {
  std::vector<fs::path> found;
  const std::string prefix = "." + target.filename().string() + ".tmp-";
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::error_code ec;
  // increment(ec) rather than a range-for, whose ++ throws on a read error.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code statError;
    if (it->is_regular_file(statError)) found.push_back(it->path());
  }
  return found;
}

void removeLeftoverTemporaries(const fs::path& target) {
  for (const auto& leftover : leftoverTemporaries(target)) {
    std::error_code ignored;
    fs::remove(leftover, ignored);
  }
}

bool isSafePathComponent(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

bool isSha256Hex(std::string_view s) {
  if (s.size() != 64) return false;
  for (const char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace lumo
