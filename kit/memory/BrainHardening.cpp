/*
 * Applies privacy and backup marks to a workspace by plain POSIX calls and extended attributes.
 * The hardening pass checks the root, closes it, then creates folders and files before marking
 * them, since an attribute needs an existing item. Failures of single steps are dropped, and files
 * that already exist keep their content, so the pass can be repeated.
 */
#include "kit/memory/BrainHardening.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

#include "kit/base/Files.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

// The freedesktop convention for "leave this out of backups".
constexpr const char* kBackupAttribute = "user.xdg.robots.backup";
// The attribute says whether to back up, so "false" is the value that excludes.
constexpr const char* kExcluded = "false";

// Creates `path` with `bytes` only when nothing is there; private to the owner.
void createIfMissing(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;  // already there (left unchanged) or not creatable: ignored
  UniqueFd owner(fd);
  std::size_t done = 0;
  // One write may take only part of the bytes, and a signal may interrupt it before any; the loop
  // resumes at done.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

const char* const BrainHardening::syncMarkerText =
    "Lumo: this folder is excluded from Time Machine and best-effort cloud-sync — it is the "
    "on-device capture tape.\n";

bool BrainHardening::harden(const Workspace& workspace) {
  std::error_code ec;
  // Must come first: create_directories below would otherwise create a missing root.
  if (!fs::is_directory(workspace.root(), ec)) return false;

  ::chmod(workspace.root().c_str(), 0700);

  const auto journal = journalDir(workspace);
  fs::create_directories(journal, ec);
  excludeFromBackup(journal);
  createIfMissing(journal / ".nosync", syncMarkerText);

  fs::create_directories(workspace.agentDir(), ec);
  for (const auto& log : captureLogs(workspace)) {
    createIfMissing(log, "");
    excludeFromBackup(log);
  }

  const auto backups = workspace.root() / "backups";
  // Marked only if present; the snapshot folder is not created here.
  if (fs::exists(backups, ec)) excludeFromBackup(backups);
  return true;
}

bool BrainHardening::excludeFromBackup(const fs::path& item) {
  // Stores five bytes without a terminating zero, replacing any earlier value.
  return ::setxattr(item.c_str(), kBackupAttribute, kExcluded, std::strlen(kExcluded), 0) == 0;
}

bool BrainHardening::isExcludedFromBackup(const fs::path& item) {
  char value[16] = {};
  // A value over 15 bytes makes the call fail, which reads as not excluded.
  ssize_t n = ::getxattr(item.c_str(), kBackupAttribute, value, sizeof(value) - 1);
  return n >= 0 && std::string(value, static_cast<std::size_t>(n)) == kExcluded;
}

fs::path BrainHardening::journalDir(const Workspace& workspace) {
  return workspace.agentDir() / "journal";
}

std::vector<fs::path> BrainHardening::captureLogs(const Workspace& workspace) {
  return {workspace.agentDir() / "sight.log", workspace.agentDir() / "insert-log.tsv"};
}

}  // namespace lumo
