#include "kit/base/FileStamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "kit/base/Files.hpp"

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
  // A device keeps its file system while mounted: one statfs each, not one per look (a
  // keeper looks at thousands of files).
  static std::mutex looseLock;
  static std::map<std::uint64_t, bool> looseByDevice;
  {
    std::lock_guard guard(looseLock);
    if (const auto it = looseByDevice.find(device); it != looseByDevice.end()) return it->second;
  }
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
  const bool blurred = std::find(loose.begin(), loose.end(), type) != loose.end();
  std::lock_guard guard(looseLock);
  if (looseByDevice.size() >= 256) looseByDevice.clear();  // bounded; a miss only asks again
  looseByDevice[device] = blurred;
  return blurred;
}

bool FileStamp::settledBy(std::chrono::system_clock::time_point readFrom) const {
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(std::max(modifiedNs, changedNs))));
  return written + std::chrono::seconds(2) <= readFrom;
}

FileVersion FileVersion::look(const std::filesystem::path& path) {
  const auto readFrom = std::chrono::system_clock::now();
  FileVersion version;
  version.stamp = FileStamp::of(path);
  version.loose =
      version.stamp && (version.stamp->blurs(path) || !version.stamp->settledBy(readFrom));
  return version;
}

namespace {

// The digest of a regular file's bytes, read through one small buffer: a ledger of tens of
// megabytes is compared after each of its appends, and holding it whole for that cost a
// peak of its size. None when it does not read (its reader then decides).
std::optional<std::uint64_t> digestOf(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::array<char, 65536> buffer;
  std::uint64_t digest = 14695981039346656037ull;
  for (bool end = false; !end;) {
    // Whole buffers, so the same bytes give the same digest however the reads split.
    std::size_t filled = 0;
    while (filled < buffer.size()) {
      const ssize_t n = ::read(fd.get(), buffer.data() + filled, buffer.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) {
        end = true;
        break;
      }
      filled += static_cast<std::size_t>(n);
    }
    const auto chunk = std::hash<std::string_view>{}(std::string_view(buffer.data(), filled));
    digest = (digest ^ chunk) * 1099511628211ull;
  }
  return digest;
}

}  // namespace

FileVersion FileVersion::read(const std::filesystem::path& path, const FileVersion* kept) {
  FileVersion version = look(path);
  const bool settling = kept && kept->loose && kept->stamp == version.stamp;
  if (version.stamp && (version.loose || settling)) {
    // Unreadable: equal to no kept version, so its reader decides.
    version.digest = digestOf(path);
  }
  return version;
}

bool FileVersion::same(const FileVersion& kept) const {
  if (stamp != kept.stamp) return false;
  if (!loose && !kept.loose) return true;
  return digest && kept.digest && *digest == *kept.digest;
}

}  // namespace lumo
