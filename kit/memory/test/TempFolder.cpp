#include "kit/memory/test/TempFolder.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace lumo::test {

StoredCommitment commitment(const std::string& description, const std::string& direction) {
  return StoredCommitment{description, direction, std::nullopt, "journal:2026-07-15"};
}

void writeFixture(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("fixture write failed: " + path.string());
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int countFilesNamed(const fs::path& folder, std::string_view needle) {
  int count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && it->path().filename().string().find(needle) != std::string::npos) {
      ++count;
    }
  }
  return count;
}

namespace {

bool setImmutable(const fs::path& folder, bool on) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
  if (::geteuid() != 0) {
    active_ = ::chmod(folder_.c_str(), 0555) == 0;
  } else {
    immutable_ = active_ = setImmutable(folder_, true);
  }
}

ReadOnlyFolder::~ReadOnlyFolder() {
  if (!active_) return;
  if (immutable_) {
    setImmutable(folder_, false);
  } else {
    ::chmod(folder_.c_str(), 0755);
  }
}

}  // namespace lumo::test
