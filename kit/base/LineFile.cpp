#include "kit/base/LineFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"

namespace lumo {

bool forEachLine(const std::filesystem::path& path, std::size_t maxLineBytes,
                 const std::function<void(std::string_view)>& each) {
  // O_NONBLOCK: a FIFO in the file's place neither blocks the open nor is read.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return false;
  const auto facts = openFileFacts(fd.get());
  if (!facts || !facts->regular) return false;
  std::string line;
  bool tooLong = false;  // inside a line past the bound: skipped up to its line feed
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const std::size_t feed = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, feed);
      if (!tooLong && line.size() + piece.size() > maxLineBytes) {
        tooLong = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!tooLong) line.append(piece);
      if (feed == std::string_view::npos) break;
      if (!tooLong) each(line);
      line.clear();
      tooLong = false;
      chunk.remove_prefix(feed + 1);
    }
  }
  if (!tooLong && !line.empty()) each(line);
  return true;
}

int dropLines(const std::filesystem::path& path,
              const std::function<bool(std::string_view)>& drop) {
  const FileLock::Guard guard(path);
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT || errno == ELOOP) return 0;
    throw Error("cannot open " + path.string() + ": " + std::strerror(errno));
  }
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) throw Error("cannot lock " + path.string() + ": " + std::strerror(errno));
  }
  const auto facts = openFileFacts(fd.get());
  if (!facts || !facts->regular) return 0;
  // Read through the locked descriptor: the path could name a newer file by now.
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::pread(fd.get(), buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Error("cannot read " + path.string() + ": " + std::strerror(errno));
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxReadBytes) throw Error("too large to rewrite: " + path.string());
  }

  std::string kept;
  kept.reserve(bytes.size());
  int dropped = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\n', start);
    const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    const std::string_view line(bytes.data() + start,
                                (end == std::string::npos ? bytes.size() : end) - start);
    if (!line.empty() && drop(line)) {
      ++dropped;
    } else {
      kept.append(bytes, start, next - start);
    }
    start = next;
  }
  if (dropped == 0) return 0;
  // No other rewrite runs while the lock is held: what is there was left by a killed one.
  removeLeftoverTemporaries(path);
  writeFileAtomically(path, kept);
  // This process's kept copy of the old file would hold the dropped lines' bytes.
  releaseAppendedFile(path);
  return dropped;
}

}  // namespace lumo
