#include "kit/drafting/InsertLogWriter.hpp"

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
  try {
    FileLock::withLock(url, [&] { appendLine(url, line(at, space, target, degraded, length)); });
    return true;
  } catch (const std::exception& e) {
    log("drafting", std::string("insert log not written: ") + e.what());
    return false;
  }
}

}  // namespace lumo
