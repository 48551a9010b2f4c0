#include "kit/base/FileStamp.hpp"

#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace lumo {

namespace {

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::mutex sourceLock;
FileStamp::Source& source() {
  static FileStamp::Source installed;
  return installed;
}

}  // namespace

FileStamp FileStamp::of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return of(path, st);
}

FileStamp FileStamp::of(const std::filesystem::path& path, const struct stat& st) {
  Source current;
  {
    std::lock_guard guard(sourceLock);
    current = source();
  }
  return current ? current(path, st) : of(st);
}

FileStamp::Source FileStamp::exchangeSource(Source replacement) {
  std::lock_guard guard(sourceLock);
  return std::exchange(source(), std::move(replacement));
}

bool FileStamp::blurs(const std::filesystem::path& path) const {
  constexpr std::int64_t second = 1'000'000'000;
  if (modifiedNs % second == 0 && changedNs % second == 0) return true;
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return true;  // unknown: trust only the bytes
  // Magic numbers of linux/magic.h and the file systems' own headers.
  static constexpr std::array<unsigned long, 14> loose = {
      0x4d44,      // msdos / vfat
      0x2011BAB0,  // exfat
      0x65735546,  // fuse
      0x6969,      // nfs
      0x517B,      // smb
      0xFF534D42,  // cifs
      0xFE534D42,  // smb2
      0x01021997,  // 9p / v9fs
      0x00C36400,  // ceph
      0x5346414F,  // afs
      0x6B414653,  // kafs
      0x47504653,  // gpfs
      0x013111A8,  // ibrix
      0x564C,      // ncp
  };
  const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
  return std::find(loose.begin(), loose.end(), type) != loose.end();
}

bool FileStamp::settledBy(std::chrono::system_clock::time_point readFrom) const {
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(std::max(modifiedNs, changedNs))));
  return written + std::chrono::seconds(2) <= readFrom;
}

}  // namespace lumo
