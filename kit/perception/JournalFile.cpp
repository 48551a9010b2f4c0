#include "kit/perception/JournalFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include "kit/base/Error.hpp"

namespace fs = std::filesystem;

namespace lumo::journal_file {
namespace {

[[noreturn]] void fail(const char* what, const fs::path& file, int error) {
  throw Error(std::string(what) + " " + file.string() + ": " + std::strerror(error));
}

int openDay(const std::string& file, bool create) {
  const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  int fd;
  do {
    fd = ::open(file.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOENT && create) {
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    do {
      fd = ::open(file.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
  }
  return fd;
}

// A day copied through a Windows tool ends its lines with "\r\n": no record ends in "\r".
std::string_view withoutReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::vector<std::string_view> split(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = withoutReturn(bytes.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size() + 1;
  std::string out;
  out.reserve(total);
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

LockedFile openLocked(const fs::path& file, bool create) {
  return openLocked(file.native(), create);
}

LockedFile openLocked(const std::string& file, bool create) {
  // A rewrite or removal follows: the appender's copy must not keep the old bytes alive.
  releaseAppendedFile(fs::path(file));
  // A rewrite or deletion that held the lock meanwhile leaves this descriptor on a file
  // that is no longer linked: start over on the current one. Each round means another
  // writer finished a rewrite, so it goes on for as long as they make progress; giving up
  // would drop the caller's line.
  for (;;) {
    UniqueFd fd(openDay(file, create));
    if (!fd) {
      if (errno == ENOENT && !create) return {};
      fail("cannot open", file, errno);
    }
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) fail("cannot lock", file, errno);
    }
    const auto st = openFileFacts(fd.get());
    if (!st) fail("cannot inspect", file, errno);
    if (!st->regular) {
      throw Error("cannot open " + file + ": not a regular file");
    }
    if (st->links > 0) return {std::move(fd), st->size, st->device, st->inode};
  }
}

UniqueFd openForReading(const fs::path& file) {
  // Non-blocking, so opening a FIFO returns at once; it is then refused like any other
  // special file.
  int raw;
  do {
    raw = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  UniqueFd fd(raw);
  if (!fd) return fd;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return UniqueFd();
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return UniqueFd();
  }
  return fd;
}

void appendLine(const std::string& file, std::string_view line) {
  lumo::appendLine(fs::path(file), line, {.followLinks = false, .maxBytes = kMaxDayBytes});
}

std::optional<std::string> readAll(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  // A (sparse) file past the bound would take all memory or throw bad_alloc: it reads as
  // unreadable instead.
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxDayBytes) return std::nullopt;
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (true) {
    if (done == out.size()) {
      if (out.size() >= kMaxDayBytes) return std::nullopt;  // grew past the bound meanwhile
      out.resize(out.size() + 4096);
    }
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

bool forEachLine(int fd, const std::function<void(std::string_view)>& line) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::string pending;  // the line begun in an earlier chunk
  std::string chunk(kChunk, '\0');
  std::uint64_t offset = 0;
  for (;;) {
    // Never past the bound: a line it cuts is not handed out, nor anything after it.
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), kMaxDayBytes - offset));
    if (want == 0) return true;
    const ssize_t n = ::pread(fd, chunk.data(), want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    offset += static_cast<std::uint64_t>(n);
    std::string_view bytes(chunk.data(), static_cast<std::size_t>(n));
    for (auto feed = bytes.find('\n'); feed != std::string_view::npos; feed = bytes.find('\n')) {
      if (pending.empty()) {
        if (const auto whole = withoutReturn(bytes.substr(0, feed)); !whole.empty()) line(whole);
      } else {
        pending.append(bytes.substr(0, feed));
        if (const auto whole = withoutReturn(pending); !whole.empty()) line(whole);
        pending.clear();
      }
      bytes.remove_prefix(feed + 1);
    }
    pending.append(bytes);
  }
  if (const auto whole = withoutReturn(pending); !whole.empty()) line(whole);
  return true;
}

}  // namespace lumo::journal_file
