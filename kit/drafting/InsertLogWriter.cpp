#include "kit/drafting/InsertLogWriter.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

std::string field(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

// The log opened for appending and locked against a rotation (which locks the same file
// while it reads it and renames the trimmed copy over it). A descriptor that waited out a
// rotation is on the replaced file, no longer linked: open the current one instead.
UniqueFd openLocked(const std::filesystem::path& url, OpenFileFacts& st) {
  // O_NONBLOCK: a FIFO in the log's place can neither block the open nor take the line.
  constexpr int kFlags = O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  bool madeFolder = false;
  for (;;) {
    UniqueFd fd(::open(url.c_str(), kFlags, 0600));
    if (!fd && errno == ENOENT && !madeFolder) {
      std::error_code ignored;
      std::filesystem::create_directories(url.parent_path(), ignored);
      madeFolder = true;
      continue;
    }
    if (!fd) return fd;
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return UniqueFd();
    }
    const auto facts = openFileFacts(fd.get());
    if (!facts) return UniqueFd();
    st = *facts;
    if (!st.regular || st.links > 0) return fd;
  }
}

}  // namespace

std::filesystem::path InsertLogWriter::path(const Workspace& workspace) {
  return workspace.agentDir() / "insert-log.tsv";
}

std::string InsertLogWriter::line(TimePoint at, const std::string& space,
                                  const InsertTarget& target, bool degraded, std::int64_t length) {
  const std::string app = target.appBundleID.empty() ? "unknown" : target.appBundleID;
  return formatIso(at) + "\t" + field(space) + "\t" + field(app) + "\t" +
         (degraded ? "local" : "cloud") + "\t" + std::to_string(length);
}

bool InsertLogWriter::append(const Workspace& workspace, TimePoint at, const std::string& space,
                             const InsertTarget& target, bool degraded, std::int64_t length) {
  const auto url = path(workspace);
  std::string record = line(at, space, target, degraded, length) + "\n";
  OpenFileFacts st;
  const UniqueFd fd = openLocked(url, st);
  if (!fd || !st.regular) {
    log("drafting", "insert log not written: " + url.string() + " cannot be appended to");
    return false;
  }
  // A line torn by an earlier crash is closed first, so it never swallows this one.
  char last = '\n';
  if (st.size > 0 && ::pread(fd.get(), &last, 1, static_cast<off_t>(st.size) - 1) == 1 &&
      last != '\n')
    record.insert(record.begin(), '\n');
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd.get(), record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      // A full disk took part of the line: cut back to where it started (the lock keeps
      // other writers out), so no half line stays.
      [[maybe_unused]] const int cut = ::ftruncate(fd.get(), static_cast<off_t>(st.size));
      log("drafting", "insert log not written: " + std::string(std::strerror(error)));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace lumo
