/*
 * Takes and releases an exclusive flock on a sibling lock file. The constructor creates missing
 * parent folders, opens the file and waits for the lock, retrying after a signal. If opening or
 * locking fails, locked_ stays false and the caller carries on.
 */
#include "kit/base/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

#include <system_error>

namespace lumo {

std::filesystem::path FileLock::lockPath(const std::filesystem::path& guarded) {
  auto lock = guarded;
  lock += ".lock";
  return lock;
}

FileLock::Guard::Guard(const std::filesystem::path& guarded) {
  const auto lock = lockPath(guarded);
  // A failure here needs no handling: the open below then fails too and leaves the guard unlocked.
  std::error_code ignored;
  if (lock.has_parent_path()) std::filesystem::create_directories(lock.parent_path(), ignored);

  int fd;
  do {
    fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  // An unopenable lock file (read-only folder, odd path) runs the body unlocked.
  if (fd < 0) return;
  fd_ = UniqueFd(fd);

  int rc;
  do {
    rc = ::flock(fd_.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  locked_ = rc == 0;
}

FileLock::Guard::~Guard() {
  if (fd_ && locked_) ::flock(fd_.get(), LOCK_UN);
}

}  // namespace lumo
