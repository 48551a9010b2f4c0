#include "kit/base/FileStamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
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

namespace {

// What a file system's times are, by its magic number (linux/magic.h and the file systems'
// own headers).
struct Times {
  bool loose = true;  // from another clock or kept loosely: only the bytes tell versions apart
  bool fine = false;  // nanoseconds from the kernel's coarse clock
};

Times timesOf(unsigned long type) {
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
  // Stamped by the kernel at a change (current_time) to the nanosecond. An ext4 of small
  // inodes keeps whole seconds, which FileStamp::blurs tells from the times themselves.
  static constexpr std::array<unsigned long, 6> fine = {
      0xEF53,      // ext2 / ext3 / ext4
      0x01021994,  // tmpfs
      0x9123683E,  // btrfs
      0x58465342,  // xfs
      0xF2F52010,  // f2fs
      0x794C7630,  // overlay: its upper file system's times, a local one
  };
  if (std::find(loose.begin(), loose.end(), type) != loose.end()) return {true, false};
  return {false, std::find(fine.begin(), fine.end(), type) != fine.end()};
}

// A device keeps its file system while mounted: one statfs each, not one per look (a
// keeper looks at thousands of files).
Times timesAt(std::uint64_t device, const std::filesystem::path& path) {
  static std::mutex lock;
  static std::map<std::uint64_t, Times> byDevice;
  {
    std::lock_guard guard(lock);
    if (const auto it = byDevice.find(device); it != byDevice.end()) return it->second;
  }
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return Times{};  // unknown: trust only the bytes
  const Times times = timesOf(static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul);
  std::lock_guard guard(lock);
  if (byDevice.size() >= 256) byDevice.clear();  // bounded; a miss only asks again
  byDevice[device] = times;
  return times;
}

// The kernel's coarse clock's tick with margin: it lags the fine clock read before the
// stat by up to a tick, and a tick may be taken late on a busy machine.
std::chrono::nanoseconds fineTick() {
  static const std::chrono::nanoseconds tick = [] {
    struct timespec resolution {};
    std::chrono::nanoseconds coarse = std::chrono::milliseconds(10);  // HZ=100, the coarsest
    if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0 && resolution.tv_sec == 0 &&
        resolution.tv_nsec > 0)
      coarse = std::chrono::nanoseconds(resolution.tv_nsec);
    return std::max<std::chrono::nanoseconds>(4 * coarse, std::chrono::milliseconds(20));
  }();
  return tick;
}

bool standsIn() {
  std::lock_guard guard(sourceLock);
  return static_cast<bool>(source());
}

}  // namespace

bool FileStamp::blurs(const std::filesystem::path& path) const {
  constexpr std::int64_t second = 1'000'000'000;
  if (modifiedNs % second == 0 && changedNs % second == 0) return true;
  return timesAt(device, path).loose;
}

std::chrono::nanoseconds FileStamp::tickOf(const std::filesystem::path& path) const {
  constexpr std::chrono::nanoseconds coarsest = std::chrono::seconds(2);
  constexpr std::int64_t second = 1'000'000'000;
  if (modifiedNs % second == 0 && changedNs % second == 0) return coarsest;
  if (standsIn() || !timesAt(device, path).fine) return coarsest;
  return fineTick();
}

bool FileStamp::settledBy(const std::filesystem::path& path,
                          std::chrono::system_clock::time_point readFrom) const {
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(std::max(modifiedNs, changedNs))));
  return written + tickOf(path) <= readFrom;
}

FileVersion FileVersion::look(const std::filesystem::path& path) {
  const auto readFrom = std::chrono::system_clock::now();
  FileVersion version;
  version.stamp = FileStamp::of(path);
  version.loose =
      version.stamp && (version.stamp->blurs(path) || !version.stamp->settledBy(path, readFrom));
  return version;
}

namespace {

std::atomic<std::uint64_t> digested{0};

// The digest of a regular file's bytes, read through one small buffer: a ledger of tens of
// megabytes is compared after each of its appends, and holding it whole for that cost a
// peak of its size. None when it does not read (its reader then decides). `after`: the
// file's stamp once read.
std::optional<std::uint64_t> digestOf(const std::filesystem::path& path,
                                      std::optional<FileStamp>& after) {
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
    digested += filled;
    const auto chunk = std::hash<std::string_view>{}(std::string_view(buffer.data(), filled));
    digest = (digest ^ chunk) * 1099511628211ull;
  }
  if (::fstat(fd.get(), &st) == 0) after = FileStamp::of(path, st);
  return digest;
}

// The digests of settled versions, shared by every keeper in the process: each keeper that
// looked at a version while it was loose reads its bytes once more when it settles, and
// past its tick no write keeps its stamp, so one such read stands for all. A loose version's
// digest is never shared: it tells only the bytes of its own look.
struct SettledDigest {
  FileStamp stamp;
  std::uint64_t digest = 0;
};
std::mutex settledLock;
std::map<std::string, SettledDigest, std::less<>>& settledDigests() {
  static std::map<std::string, SettledDigest, std::less<>> digests;
  return digests;
}

std::optional<std::uint64_t> settledDigestOf(const std::filesystem::path& path,
                                             const FileStamp& stamp) {
  {
    std::lock_guard guard(settledLock);
    const auto it = settledDigests().find(path.native());
    if (it != settledDigests().end() && it->second.stamp == stamp) return it->second.digest;
  }
  std::optional<FileStamp> after;
  const auto digest = digestOf(path, after);
  // Written during the read: these bytes are another version's, its own look tells.
  if (!digest || after != stamp) return digest;
  std::lock_guard guard(settledLock);
  if (settledDigests().size() >= 256) settledDigests().clear();  // bounded; a miss only reads
  settledDigests()[path.native()] = {stamp, *digest};
  return digest;
}

}  // namespace

FileVersion FileVersion::read(const std::filesystem::path& path, const FileVersion* kept) {
  FileVersion version = look(path);
  const bool settling = kept && kept->loose && kept->stamp == version.stamp;
  // Unreadable: equal to no kept version, so its reader decides.
  if (version.stamp && version.loose) {
    std::optional<FileStamp> after;
    version.digest = digestOf(path, after);
  } else if (version.stamp && settling) {
    version.digest = settledDigestOf(path, *version.stamp);
  }
  return version;
}

std::uint64_t FileVersion::digestedBytes() { return digested.load(); }

bool FileVersion::same(const FileVersion& kept) const {
  if (stamp != kept.stamp) return false;
  if (!loose && !kept.loose) return true;
  return digest && kept.digest && *digest == *kept.digest;
}

}  // namespace lumo
