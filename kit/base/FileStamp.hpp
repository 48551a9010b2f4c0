#pragma once
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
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
  // The stamp of the file at `path` whose status `st` is, as the stamp source reads it.
  static FileStamp of(const std::filesystem::path& path, const struct stat& st);

  // Where stamps come from: the file's status, unless a test stands in a file system whose
  // times are coarser than the one it runs on. Returns the source it replaces (an empty
  // one is the default).
  using Source = std::function<FileStamp(const std::filesystem::path&, const struct stat&)>;
  static Source exchangeSource(Source source);

  // Whether two versions of this file may share a stamp, so only their bytes tell them
  // apart: times in whole seconds (FAT, exFAT, many network shares and FUSE mounts), or a
  // file system whose times come from another clock or are kept loosely (FAT, exFAT, FUSE,
  // NFS, SMB/CIFS, 9P and other network mounts), where a server whose clock lags the
  // reader's can give a later write the time of an earlier one.
  bool blurs(const std::filesystem::path& path) const;

  // A file system's clock is coarse: a write in the same tick as a read can leave the
  // stamp as it was. A version last written more than a tick of its file system's clock
  // (FileStamp::tickOf) before `readFrom` (the clock read before the stamp was taken) cannot
  // be mistaken for a later one.
  bool settledBy(const std::filesystem::path& path,
                 std::chrono::system_clock::time_point readFrom) const;
  // How long after a write to this file another write may still leave its stamp as it was.
  // Where the file system keeps nanosecond times from the kernel's clock (ext4, tmpfs,
  // btrfs, xfs, f2fs, overlay), the kernel's coarse clock's tick with margin: milliseconds.
  // Elsewhere, or while a test stands in other times (exchangeSource), two seconds: FAT's,
  // the coarsest tick a workspace's disk may keep.
  std::chrono::nanoseconds tickOf(const std::filesystem::path& path) const;
};

// One version of a file as a keeper compares it: its stamp and, where the stamp alone could
// hide a later write of the same size (its file system blurs versions, or it was written
// within its file system's clock tick of the look: FileStamp::settledBy), a digest of its
// bytes.
// A keeper takes the version before it decodes the file, so a write in between shows next
// time, and keeps a loose version only with its digest: read again until it settles.
struct FileVersion {
  std::optional<FileStamp> stamp;  // none: nothing there
  bool loose = false;
  std::optional<std::uint64_t> digest;  // of the bytes, only when taken; none if unreadable

  // A stat only: what the main thread may afford. A loose version read so compares equal to
  // no kept one.
  static FileVersion look(const std::filesystem::path& path);
  // A stat, and the bytes' digest when the version is loose or `kept` (the version a keeper
  // holds) was loose with the same stamp: so an unchanged file settles without a decode.
  // A settled version's digest is read once in the process for every keeper that asks.
  static FileVersion read(const std::filesystem::path& path, const FileVersion* kept = nullptr);
  // Whether this is the version `kept` was taken from.
  bool same(const FileVersion& kept) const;
  // Bytes digested by read() in this process so far (the count seam).
  static std::uint64_t digestedBytes();
};

}  // namespace lumo
