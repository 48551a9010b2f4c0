#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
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

// While one lives on a thread, writeFileAtomically on that thread still syncs each file
// before its rename, so after a power cut a reader finds the old bytes or the new, never
// half, but leaves the sync of the folder (which makes the rename itself last) to
// flush(): one sync per folder for a whole batch of rewrites instead of one per file.
// Only for work that can be run again until flush() has returned: a cut before it may
// bring back old files. Batches nest; an inner one hands its folders to the outer.
class FolderSyncBatch {
 public:
  FolderSyncBatch();
  ~FolderSyncBatch();  // syncs what is still owed
  FolderSyncBatch(const FolderSyncBatch&) = delete;
  FolderSyncBatch& operator=(const FolderSyncBatch&) = delete;

  // Syncs every folder written since the last flush; false when one could not be synced.
  bool flush();
  // How many folders are owed a sync.
  std::size_t owed() const { return folders_.size(); }

  // The batch open on this thread, or none.
  static FolderSyncBatch* current();
  void owe(const std::filesystem::path& folder);

 private:
  std::vector<std::filesystem::path> folders_;
  FolderSyncBatch* outer_ = nullptr;
};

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

// The same facts of the file `path` names now (its link when `followLinks` is false),
// nullopt when there is none or the call fails.
std::optional<OpenFileFacts> pathFileFacts(const std::filesystem::path& path, bool followLinks);

// How an appender treats the file at its path.
struct AppendOptions {
  // False: a link at the path is refused rather than followed.
  bool followLinks = true;
  // When not 0, a line that would take the file past this many bytes is refused.
  std::uint64_t maxBytes = 0;
  bool operator==(const AppendOptions&) const = default;
};

// Appends lines to one file, keeping it open from one line to the next. Each line goes
// with O_APPEND in one write (a line feed first when the last byte is not one, so a torn
// line never swallows the next) under an flock on the file, which every appender and
// rewriter of line files takes, and a mutex for this process's threads. Before each line
// the kept descriptor is checked to still be the file its path names (one statx, no
// times); a file replaced or removed meanwhile is let go and the path opened again. The
// last byte is read only when the file is not exactly as long as this appender's last
// line left it (every other writer's line, torn or whole, changes the length; an edit in
// place that keeps it does not). A failed write is cut back. Creates the file (0600) and
// its folder.
class LineAppender {
 public:
  explicit LineAppender(std::filesystem::path path, AppendOptions options = {});
  LineAppender(const LineAppender&) = delete;
  LineAppender& operator=(const LineAppender&) = delete;

  // Throws Error.
  void append(std::string_view line);
  // Closes the kept file, so a copy this process replaced or removed is not held open.
  void release();

  const std::filesystem::path& path() const { return path_; }
  const AppendOptions& options() const { return options_; }

 private:
  std::filesystem::path path_;
  AppendOptions options_;
  std::mutex mutex_;
  UniqueFd fd_;
  std::uint64_t device_ = 0, inode_ = 0;
  unsigned forkGeneration_ = 0;  // a forked child opens its own: a shared one locks nothing
  std::optional<std::uint64_t> knownEnd_;  // the file's length after this appender's last line
};

// appendLine through an appender kept for the path among the few this process used last.
// Throws Error.
void appendLine(const std::filesystem::path& path, std::string_view line,
                const AppendOptions& options = {});
// Lets go of the file appendLine keeps open for `path`: after this process replaced or
// removed it, its old bytes are not held.
void releaseAppendedFile(const std::filesystem::path& path);

// Renames an undecodable file to "<name>.corrupt-<UTC stamp>" beside it (stamp
// "yyyyMMdd'T'HHmmss'Z'"; "-2", "-3"… appended rather than replace an earlier copy), logs a
// line in `area` and adds a notice for the person (fileNotices); returns the new path (nullopt when
// the rename failed or nothing was there).
std::optional<std::filesystem::path> setAsideCorrupt(const std::filesystem::path& path,
                                                     std::string_view area);

// What the person is told of a file: a copy set aside because it did not read whole, or a
// file that exists but cannot be read (mode 000, a FIFO or a dangling link in its place),
// so a change to it was refused rather than written over records never seen.
struct FileNotice {
  enum class Kind { setAside, unreadable };
  Kind kind = Kind::setAside;
  std::filesystem::path file;  // the live file
  std::filesystem::path copy;  // the set-aside copy; empty when unreadable
  bool operator==(const FileNotice&) const = default;
};
// This process's notices that still hold, oldest first: a copy still beside its file, a file
// still unreadable. One per live file and kind (the latest copy).
std::vector<FileNotice> fileNotices();
// Records that `file` exists but cannot be read, and logs it in `area`.
void noteUnreadable(const std::filesystem::path& file, std::string_view area);
// Whether something is at `path`, readable or not (a dangling link counts).
bool existsAtAll(const std::filesystem::path& path);

// Ids that become path components: refuses empty, ".", "..", and anything holding "/"
// or NUL.
bool isSafePathComponent(std::string_view id);
// A SHA-256 used as a file name: exactly 64 lower-case hex characters.
bool isSha256Hex(std::string_view s);

}  // namespace lumo
