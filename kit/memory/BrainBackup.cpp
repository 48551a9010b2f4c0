#include "kit/memory/BrainBackup.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <set>
#include <system_error>
#include <utility>

#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/memory/BrainHardening.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

bool isWithin(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// A recursive copy that follows folder links (a linked folder is copied as a folder) but
// never leaves the workspace, never copies the snapshots into themselves, and never enters
// a folder it is already inside (by device and inode), so link loops end.
class SnapshotCopier {
 public:
  explicit SnapshotCopier(const Workspace& workspace) {
    std::error_code ec;
    root_ = fs::weakly_canonical(workspace.root(), ec);
    if (ec) root_ = fs::absolute(workspace.root());
    backups_ = root_ / BrainBackup::folderName;
  }

  void copyFolder(const fs::path& source, const fs::path& target) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) {
      if (errno == ENOENT) return;
      throw Error("cannot read " + source.string());
    }
    if (!allowed(source)) return;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (!ancestors_.insert(id).second) {
      log("memory", "backup: skipped a link back into its own folder at " + source.string());
      return;
    }
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) throw Error("cannot create " + target.string() + ": " + ec.message());

    fs::directory_iterator it(source, ec);
    if (ec) throw Error("cannot list " + source.string() + ": " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      copyEntry(it->path(), target / it->path().filename());
    }
    if (ec) throw Error("cannot list " + source.string() + ": " + ec.message());
    ancestors_.erase(id);
  }

 private:
  bool allowed(const fs::path& folder) const {
    std::error_code ec;
    auto resolved = fs::canonical(folder, ec);
    if (ec) return false;
    if (!isWithin(resolved, root_) || isWithin(resolved, backups_)) {
      log("memory", "backup: skipped " + folder.string() + " (outside the workspace)");
      return false;
    }
    return true;
  }

  void copyEntry(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    auto status = fs::symlink_status(source, ec);
    if (ec) throw Error("cannot read " + source.string() + ": " + ec.message());
    if (fs::is_symlink(status)) {
      if (fs::is_directory(fs::status(source, ec))) {
        copyFolder(source, target);
      } else {
        fs::copy_symlink(source, target, ec);
        if (ec) throw Error("cannot copy " + source.string() + ": " + ec.message());
      }
    } else if (fs::is_directory(status)) {
      copyFolder(source, target);
    } else if (fs::is_regular_file(status)) {
      fs::copy_file(source, target, fs::copy_options::none, ec);
      if (ec) throw Error("cannot copy " + source.string() + ": " + ec.message());
    }
    // Sockets, pipes and devices hold no memory worth keeping; a copy would block or fail.
  }

  fs::path root_;
  fs::path backups_;
  std::set<std::pair<dev_t, ino_t>> ancestors_;
};

}  // namespace

std::optional<fs::path> BrainBackup::run(const Workspace& workspace, const std::string& today) {
  if (!isSafePathComponent(today)) return std::nullopt;
  const auto backups = workspace.root() / folderName;
  const auto snapshot = backups / today;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(snapshot, ec))) return std::nullopt;

  try {
    fs::create_directories(backups, ec);
    if (ec) throw Error("cannot create " + backups.string() + ": " + ec.message());
    // Creating the day's folder claims the snapshot: of two runs at once, only one copies,
    // and the other neither reports a half copy nor removes it as its own failure.
    if (::mkdir(snapshot.c_str(), 0777) != 0) {
      if (errno == EEXIST) return std::nullopt;
      throw Error("cannot create " + snapshot.string() + ": " + std::strerror(errno));
    }
    BrainHardening::excludeFromBackup(backups);
    SnapshotCopier copier(workspace);
    copier.copyFolder(workspace.agentDir(), snapshot / "agent");
    copier.copyFolder(workspace.spacesDir(), snapshot / "spaces");
    return snapshot;
  } catch (const std::exception& e) {
    log("memory", std::string("backup of ") + today + " failed: " + e.what());
    fs::remove_all(snapshot, ec);
    return std::nullopt;
  }
}

}  // namespace lumo
