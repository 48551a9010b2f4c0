/*
 * Turns crash records left behind by ended processes into JSON payload files in the same folder.
 * collectCrashRecords drives the rest: it recognises markers by name, reads the record, has
 * crashPayload parse it and passes the JSON to write, which takes its file name from freshPath.
 * The pid comes from the marker's name and the time from its modification time, so neither depends
 * on what the record says.
 */
#include "kit/shell/DiagnosticPayloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <charconv>
#include <system_error>
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkerPrefix = ".crash-";
constexpr std::size_t kMaxRecordBytes = 256 * 1024;

// Accepts a whole positive int and nothing else: "42" gives 42, while "", "42x", "0", "-3" and a
// number too large for int give nullopt. from_chars stops at the first non-digit, so comparing end
// is what rejects trailing text.
std::optional<int> parseInt(std::string_view digits) {
  int value = 0;
  if (digits.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value <= 0) return std::nullopt;
  return value;
}

// Reads a regular file without following a link at its name; nullopt otherwise.
std::optional<std::pair<std::string, TimePoint>> readRecord(const fs::path& file) {
  // O_NOFOLLOW fails the open on a symbolic link, and O_NONBLOCK keeps it from waiting for a
  // writer when the name is a FIFO. The type is checked on the open descriptor, so it belongs to
  // the very file that is read.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  while (bytes.size() < kMaxRecordBytes) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  const TimePoint at{std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec))};
  return std::pair{std::move(bytes), at};
}

}  // namespace

std::string DiagnosticPayloads::crashMarkerName(int pid) {
  return std::string(kMarkerPrefix) + std::to_string(pid);
}

std::optional<int> DiagnosticPayloads::crashMarkerPid(std::string_view fileName) {
  if (!fileName.starts_with(kMarkerPrefix)) return std::nullopt;
  return parseInt(fileName.substr(kMarkerPrefix.size()));
}

fs::path DiagnosticPayloads::freshPath(const fs::path& dir, TimePoint now) {
  const std::string stamp = text::replaceAll(formatIso(now), ":", "-");
  fs::path candidate = dir / ("diagnostic-" + stamp + ".json");
  std::error_code ec;
  // symlink_status looks at the name itself, so a dangling link counts as taken too.
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    candidate = dir / ("diagnostic-" + stamp + "-" + std::to_string(n) + ".json");
  }
  return candidate;
}

std::optional<fs::path> DiagnosticPayloads::write(const fs::path& dir, std::string_view json,
                                                  TimePoint now) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path path = freshPath(dir, now);
  try {
    writeFileAtomically(path, json);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return path;
}

Json DiagnosticPayloads::crashPayload(std::string_view record, int pid, TimePoint at,
                                      const std::string& appVersion) {
  Json payload = {{"kind", record.empty() ? "uncleanExit" : "crash"},
                  {"pid", pid},
                  {"at", formatIso(at)},
                  {"appVersion", appVersion},
                  {"signal", nullptr},
                  {"backtrace", Json::array()}};
  for (const std::string& line : text::splitLines(text::sanitizeUtf8(record))) {
    if (line.starts_with("signal ")) {
      // "signal 11" sets signal to 11. A signal line whose number does not parse leaves the field
      // as it was and stays out of the backtrace.
      if (const auto n = parseInt(std::string_view(line).substr(7))) payload["signal"] = *n;
    } else if (!line.empty()) {
      payload["backtrace"].push_back(line);
    }
  }
  return payload;
}

std::vector<fs::path> DiagnosticPayloads::collectCrashRecords(
    const fs::path& dir, const std::function<bool(int)>& running, TimePoint now,
    const std::string& appVersion) {
  std::vector<fs::path> written;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto pid = crashMarkerPid(it->path().filename().string());
    // Payloads land in the folder being walked, but their names lack the marker prefix, so they
    // are skipped here if the walk meets them.
    if (!pid || running(*pid)) continue;
    const fs::path marker = it->path();
    if (const auto record = readRecord(marker)) {
      const Json payload = crashPayload(record->first, *pid, record->second, appVersion);
      // now is the same for the whole pass, so further records get their own files through
      // freshPath's numbering.
      if (auto path = write(dir, payload.dump(2), now)) written.push_back(std::move(*path));
    }
    std::error_code removeError;
    fs::remove(marker, removeError);
  }
  return written;
}

}  // namespace lumo
