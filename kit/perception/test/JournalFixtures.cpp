#include "kit/perception/test/JournalFixtures.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lumo::test {

Observation runAt(int minute, std::optional<std::string> space, std::optional<std::string> title,
                  std::optional<std::string> text) {
  char at[32];
  char until[32];
  std::snprintf(at, sizeof at, "2026-07-01T%02d:%02d:00Z", 9 + minute / 60, minute % 60);
  std::snprintf(until, sizeof until, "2026-07-01T%02d:%02d:30Z", 9 + minute / 60, minute % 60);
  return {at, until, std::move(space), "com.apple.mail", "Mail", std::move(title),
          std::move(text), 1};
}

std::string readBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace lumo::test

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::test {
namespace {

bool setImmutable(const std::filesystem::path& dir, bool on) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

bool canCreateIn(const std::filesystem::path& dir) {
  const auto probe = dir / ".lumo-write-probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

UnwritableFolder::UnwritableFolder(std::filesystem::path dir) : dir_(std::move(dir)) {
  ::chmod(dir_.c_str(), 0500);
  if (!canCreateIn(dir_)) {
    active_ = true;
    return;
  }
  ::chmod(dir_.c_str(), 0700);
  immutable_ = setImmutable(dir_, true);
  active_ = immutable_ && !canCreateIn(dir_);
}

UnwritableFolder::~UnwritableFolder() {
  if (immutable_) setImmutable(dir_, false);
  ::chmod(dir_.c_str(), 0700);
}

}  // namespace lumo::test
