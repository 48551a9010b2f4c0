/*
 * Turns the bytes of hand-edited text files into lines, forward, backward or from a bounded
 * prefix. Every line passes through `ruled`, which trims the carriage return and refuses bytes
 * that are not UTF-8; each reader handles the byte-order mark and the final line feed itself. The
 * chunked readers carry an unfinished line from one chunk to the next, so a line or a multi-byte
 * character split by a chunk edge is judged only once it is whole. Bytes read are added to one
 * process-wide counter.
 */
#include "kit/base/PersonText.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Relaxed order is enough, as the count guards no other data.
std::atomic<std::size_t> bytesRead{0};

// One raw line (no line feed) through the rule: nullopt when it is not UTF-8.
std::optional<std::string_view> ruled(std::string_view line) {
  // Only one carriage return goes, and only at the end. The result is a view into the caller's
  // bytes and lasts no longer than they do.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!text::isValidUtf8(line)) return std::nullopt;
  return line;
}

// A regular file opened for reading without blocking on a FIFO; nullopt otherwise.
std::optional<UniqueFd> openRegular(const std::filesystem::path& file, struct stat& st) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // The check is made on the open descriptor, so it describes the very file that will be read even
  // if the path is replaced meanwhile.
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return fd;
}

// Reads up to `size` bytes at `offset`; nullopt on a read error.
std::optional<std::string> readAt(int fd, std::size_t offset, std::size_t size) {
  std::string out(size, '\0');
  std::size_t got = 0;
  // Reading goes on until the request is filled or the file ends, so a short result means end of
  // file. `forEachPersonLine` relies on that to know its last chunk.
  while (got < size) {
    const ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  bytesRead.fetch_add(got, std::memory_order_relaxed);
  return out;
}

}  // namespace

// Before `::` only namespaces and types are looked up, so `text` means the namespace even inside a
// method of that name.
std::string PersonLines::text() const { return text::join(lines, "\n"); }

PersonLines personLines(std::string_view bytes) {
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  PersonLines out;
  if (bytes.empty()) return out;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t feed = bytes.find('\n', begin);
    const std::size_t end = feed == std::string_view::npos ? bytes.size() : feed;
    // The feed that ends the file ends its last line; it starts no empty one.
    if (feed != std::string_view::npos || begin < bytes.size()) {
      if (const auto line = ruled(bytes.substr(begin, end - begin))) {
        out.lines.emplace_back(*line);
      } else {
        ++out.undecodable;
      }
    }
    // For "a\n\nb\n" the feeds at 1, 2 and 4 give "a", "" and "b"; the feed at 4 is the last byte,
    // so the loop ends without a fourth line.
    if (feed == std::string_view::npos || feed + 1 == bytes.size()) break;
    begin = feed + 1;
  }
  return out;
}

std::optional<PersonLines> readPersonLines(const std::filesystem::path& file,
                                           std::optional<std::size_t> prefixBytes) {
  if (!prefixBytes) {
    auto bytes = readFile(file);
    if (!bytes) return std::nullopt;
    bytesRead.fetch_add(bytes->size(), std::memory_order_relaxed);
    return personLines(*bytes);
  }
  struct stat st {};
  auto fd = openRegular(file, st);
  if (!fd) return std::nullopt;
  auto bytes = readAt(fd->get(), 0, *prefixBytes);
  if (!bytes) return std::nullopt;
  // More file lies beyond the prefix, so its last line may be cut. Ten bytes of "# Acme\nrole:
  // cafe\n" are "# Acme\nrol", which shrinks to "# Acme\n". Without any feed nothing is kept.
  if (static_cast<std::size_t>(st.st_size) > bytes->size()) {
    const std::size_t feed = bytes->rfind('\n');
    bytes->resize(feed == std::string::npos ? 0 : feed + 1);
  }
  return personLines(*bytes);
}

bool forEachPersonLine(const std::filesystem::path& file,
                       const std::function<bool(std::string_view)>& line) {
  struct stat st {};
  auto fd = openRegular(file, st);
  if (!fd) return false;
  std::string carry;
  std::size_t offset = 0;
  bool first = true;
  for (;;) {
    auto chunk = readAt(fd->get(), offset, kChunk);
    if (!chunk) return false;
    offset += chunk->size();
    // A file whose size is an exact multiple of the chunk takes one more, empty read to end here.
    const bool last = chunk->size() < kChunk;
    carry += *chunk;
    std::string_view pending(carry);
    if (first && pending.size() >= kBom.size()) {
      if (pending.substr(0, kBom.size()) == kBom) pending.remove_prefix(kBom.size());
      first = false;
    }
    for (std::size_t feed; (feed = pending.find('\n')) != std::string_view::npos;) {
      // A stop asked for by the caller still returns true; false is kept for files that cannot be
      // read.
      if (const auto ruledLine = ruled(pending.substr(0, feed)); ruledLine && !line(*ruledLine))
        return true;
      pending.remove_prefix(feed + 1);
    }
    if (last) {
      // The tail is empty when the file ends in a line feed, and that is not a line.
      if (const auto ruledLine = ruled(pending); !pending.empty() && ruledLine) line(*ruledLine);
      return true;
    }
    carry.assign(pending);
  }
}

bool forEachPersonLineBackward(const std::filesystem::path& file,
                               const std::function<bool(std::string_view)>& line,
                               std::size_t maxLineBytes) {
  struct stat st {};
  auto fd = openRegular(file, st);
  if (!fd) return false;
  std::string carry;      // the end of a line whose beginning lies further back
  bool overlong = false;  // that line is past maxLineBytes: its bytes are dropped, not kept
  std::size_t end = static_cast<std::size_t>(st.st_size);
  bool atFileEnd = true;
  while (end > 0) {
    const std::size_t begin = end > kChunk ? end - kChunk : 0;
    auto chunk = readAt(fd->get(), begin, end - begin);
    if (!chunk) return false;
    // The carried tail goes behind the chunk that precedes it in the file, which makes the split
    // line whole again.
    std::string text = *chunk + carry;
    if (begin == 0 && text.substr(0, kBom.size()) == kBom) text.erase(0, kBom.size());
    std::size_t stop = text.size();
    if (atFileEnd && stop > 0 && text[stop - 1] == '\n') --stop;  // the file's last feed
    atFileEnd = false;
    for (;;) {
      // With `stop` at 0, `stop - 1` would wrap around and search the whole text, hence the test
      // first.
      const std::size_t feed = stop == 0 ? std::string::npos : text.rfind('\n', stop - 1);
      if (feed == std::string::npos && begin > 0) break;  // the line goes on further back
      const std::size_t from = feed == std::string::npos ? 0 : feed + 1;
      // After an overlong tail was dropped, the piece touching the end of this chunk is the rest
      // of that same line. It is skipped even when it is short by itself.
      const bool skip = (overlong && stop == text.size()) || stop - from > maxLineBytes;
      overlong = false;
      if (const auto ruledLine = ruled(std::string_view(text).substr(from, stop - from));
          !skip && ruledLine && !line(*ruledLine)) {
        return true;
      }
      if (feed == std::string::npos) return true;
      stop = feed;
    }
    carry = text.substr(0, stop);
    // Dropping the bytes and keeping just the flag holds memory down however long the line is. The
    // flag survives further chunks until one contains a line feed.
    if (overlong || carry.size() > maxLineBytes) {
      carry.clear();
      overlong = true;
    }
    end = begin;
  }
  return true;
}

std::optional<std::vector<std::string>> lastPersonLines(
    const std::filesystem::path& file, std::size_t limit,
    const std::function<bool(std::string_view)>& keep) {
  std::vector<std::string> newestFirst;
  // Returns before the file is opened, so a limit of 0 gives an empty list even for a missing
  // file.
  if (limit == 0) return newestFirst;
  const bool read = forEachPersonLineBackward(file, [&](std::string_view line) {
    if (keep(line)) newestFirst.emplace_back(line);
    // Only accepted lines count towards the limit; reaching it ends the backward walk and spares
    // the older part of the file.
    return newestFirst.size() < limit;
  });
  if (!read) return std::nullopt;
  std::reverse(newestFirst.begin(), newestFirst.end());
  return newestFirst;
}

std::size_t personTextBytesRead() { return bytesRead.load(std::memory_order_relaxed); }

}  // namespace lumo
