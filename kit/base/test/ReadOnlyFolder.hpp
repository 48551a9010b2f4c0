#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace lumo::test {

// Makes a folder refuse new entries for as long as it lives: by permissions, or, for a
// process that ignores them (root), by the file system's immutable flag. `active()` is
// false when neither works here (tests that need it then skip); the folder is restored
// afterwards.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    ::chmod(folder_.c_str(), 0500);
    if (!canCreateIn(folder_)) {
      active_ = true;
      return;
    }
    ::chmod(folder_.c_str(), 0700);
    immutable_ = setImmutable(folder_, true);
    active_ = immutable_ && !canCreateIn(folder_);
  }
  ~ReadOnlyFolder() {
    if (immutable_) setImmutable(folder_, false);
    ::chmod(folder_.c_str(), 0700);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool active() const { return active_; }

 private:
  static bool setImmutable(const std::filesystem::path& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

  static bool canCreateIn(const std::filesystem::path& folder) {
    const auto probe = folder / ".lumo-write-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
  }

  std::filesystem::path folder_;
  bool active_ = false;
  bool immutable_ = false;
};

}  // namespace lumo::test
