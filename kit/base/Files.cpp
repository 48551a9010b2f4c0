#include "kit/base/Files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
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
void syncFolder(const fs::path& folder) {
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

}  // namespace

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
  syncFolder(folder);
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

void appendLine(const fs::path& path, std::string_view line) {
  createParent(path);
  // Read access too: the last byte decides whether a torn line needs closing first.
  // O_NONBLOCK so a FIFO in the file's place cannot block the open; the check below then
  // refuses it (a write into a pipe or device would be lost or hang).
  UniqueFd fd;
  std::optional<OpenFileFacts> st;
  for (;;) {
    fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd) fail("cannot open", path, errno);
    const auto kind = openFileFacts(fd.get());
    if (!kind) fail("cannot inspect", path, errno);
    if (!kind->regular) fail("cannot append to", path, EINVAL);
    // The last-byte check and the write must not see another appender's write half-done,
    // or a finished line would read as torn; the lock also covers other processes.
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) fail("cannot lock", path, errno);
    }
    st = openFileFacts(fd.get());
    if (!st) fail("cannot inspect", path, errno);
    // A rewrite (dropLines) replaced the file while this waited for the lock: the line
    // belongs in the file that is there now.
    if (st->links > 0) break;
  }

  std::string record;
  record.reserve(line.size() + 2);
  if (st->size > 0) {
    char last = '\n';
    if (::pread(fd.get(), &last, 1, static_cast<off_t>(st->size) - 1) != 1)
      fail("cannot read", path, errno);
    if (last != '\n') record += '\n';
  }
  record.append(line).append("\n");
  if (const int error = writeAll(fd.get(), record); error != 0) {
    // A full disk can take part of the line: cut back to where it started, so what is
    // there reads as it did (a failed cut leaves a torn line, which the next append closes).
    [[maybe_unused]] const int cut = ::ftruncate(fd.get(), static_cast<off_t>(st->size));
    fail("cannot append to", path, error);
  }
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
