#include "kit/drafting/InsertLogWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/base/FileLock.hpp"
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
  // The trim's lock: a trim never rewrites the log between our open and our write.
  const FileLock::Guard guard(url);
  // O_NONBLOCK: a FIFO in the log's place can neither block the open nor take the line.
  UniqueFd fd(
      ::open(url.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    log("drafting", "insert log not written: " + url.string() + " cannot be appended to");
    return false;
  }
  // A line torn by an earlier crash is closed first, so it never swallows this one.
  char last = '\n';
  if (st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n')
    record.insert(record.begin(), '\n');
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd.get(), record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      log("drafting", "insert log not written: " + std::string(std::strerror(errno)));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace lumo
