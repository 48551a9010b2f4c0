#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Owns a POSIX file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The most a whole-file read takes; no file the assistant writes comes near it.
inline constexpr std::uint64_t kMaxReadBytes = std::uint64_t{1} << 30;

// Whole-file read of a regular file; nullopt when missing, unreadable, larger than
// kMaxReadBytes, or not a regular file (a FIFO, device, socket or folder in its place
// reads as unreadable without blocking: a plain read would hang on a FIFO and never end
// on /dev/zero). With `opened`, the status of the very file that was read.
std::optional<std::string> readFile(const std::filesystem::path& path,
                                    struct stat* opened = nullptr);

// Writes through a hidden temporary beside the target (".<name>.tmp-<UUID>"), fsync,
// then rename, so readers see the old or the new bytes, never half. Creates the parent
// folder. Throws Error.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The hidden temporaries writeFileAtomically left beside `target` when it was killed
// mid-write (".<name>.tmp-*", regular files only).
std::vector<std::filesystem::path> leftoverTemporaries(const std::filesystem::path& target);
// Deletes them without promoting any. Only a caller that holds the lock every writer of
// `target` takes may call it: another writer's live temporary would go too.
void removeLeftoverTemporaries(const std::filesystem::path& target);

// What an appender checks of the file it opened: its kind, links, size and identity.
struct OpenFileFacts {
  bool regular = false;
  std::uint64_t links = 0, size = 0, device = 0, inode = 0;
};
// Those facts without the file's times (nullopt when the call fails): on kernels with
// fine-grained timestamps, a stat that reads the times makes the next write to the file
// fetch a fine-grained clock, which costs as much again as the stat.
std::optional<OpenFileFacts> openFileFacts(int fd);

// Appends `line` plus "\n" with O_APPEND in one write (a line feed first when the last
// byte is not one, so a torn line never swallows the next), holding an flock on the file
// (a file replaced meanwhile is opened again); a failed write is cut back. Creates the
// file (0600) and its folder. Throws Error.
void appendLine(const std::filesystem::path& path, std::string_view line);

// Renames an undecodable file to "<name>.corrupt-<UTC stamp>" beside it (stamp
// "yyyyMMdd'T'HHmmss'Z'"; "-2", "-3"… appended rather than replace an earlier copy) and
// logs a line in `area`; returns the new path (nullopt when the rename failed or nothing
// was there).
std::optional<std::filesystem::path> setAsideCorrupt(const std::filesystem::path& path,
                                                     std::string_view area);

// Ids that become path components: refuses empty, ".", "..", and anything holding "/"
// or NUL.
bool isSafePathComponent(std::string_view id);
// A SHA-256 used as a file name: exactly 64 lower-case hex characters.
bool isSha256Hex(std::string_view s);

}  // namespace lumo
