#pragma once
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace lumo {

// What identifies one version of a file or folder: an atomic replacement changes the inode,
// an edit in place the size or the modification time, and any write (or a modification time
// set back by hand) the change time, which nothing sets back.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;

  static FileStamp of(const struct stat& st);
  // The stamp of what is at `path` (links followed); nullopt when nothing is there.
  static std::optional<FileStamp> of(const std::filesystem::path& path);

  // A file system's clock is coarse: a write in the same tick as a read can leave the
  // stamp as it was. A version last written at least two seconds (the coarsest tick a
  // workspace's disk may keep: FAT's) before `readFrom` (the clock read before the stamp
  // was taken) cannot be mistaken for a later one.
  bool settledBy(std::chrono::system_clock::time_point readFrom) const;
};

}  // namespace lumo
