/*
 * Gathers facts about the machine, the build and the workspace into one in-memory ZIP. build takes
 * most of its texts ready-made from Info, including the system text, which the caller can get from
 * systemInfoText beforehand. Only the log listing is produced during build, from a walk over
 * agent/ that uses file metadata and opens no file there.
 */
#include "kit/shell/DiagnosticsBundle.hpp"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/Time.hpp"
#include "kit/shell/MinimalZipWriter.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

std::string keyValueLines(const std::map<std::string, std::string>& values) {
  std::string out;
  for (const auto& [key, value] : values) {
    // A line holds at least its "=", so out is empty only before the first pair. The map's key
    // order makes the output repeatable: b=2 and a=1 come out as "a=1\nb=2".
    if (!out.empty()) out += '\n';
    out += key + "=" + value;
  }
  return out;
}

std::string chainVerdict(const std::optional<bool>& valid) {
  // Tests whether there is a value, not what it is: a missing result must not read as a failed
  // check.
  if (!valid) return "no egress ledger yet (no key minted)";
  return *valid ? "valid" : "TAMPER DETECTED — verifyChain() failed";
}

// The distribution's name when it says one, else the kernel's.
std::string osText() {
  struct utsname names {};
  std::string kernel = ::uname(&names) == 0 ? std::string(names.sysname) + " " + names.release
                                            : std::string("Linux");
  if (const auto release = readFile("/etc/os-release")) {
    const std::string key = "PRETTY_NAME=";
    std::size_t at = release->find(key);
    // The key counts only at the start of a line, so a longer key ending in the same text does not
    // match. A value in double quotes loses them; an empty one falls through to the kernel text.
    if (at != std::string::npos && (at == 0 || (*release)[at - 1] == '\n')) {
      std::string value = release->substr(at + key.size());
      value = value.substr(0, value.find('\n'));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      if (!value.empty()) return value + " (" + kernel + ")";
    }
  }
  return kernel;
}

}  // namespace

std::string DiagnosticsBundle::systemInfoText() {
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 when it cannot tell, which becomes 0 bytes here and 1 processor below. The
  // cast comes before the multiplication so that the product is computed in long long.
  const long long memory = pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize : 0;
  return "os=" + osText() + "\nprocessorCount=" + std::to_string(std::max(processors, 1L)) +
         "\nphysicalMemoryBytes=" + std::to_string(memory);
}

std::string DiagnosticsBundle::logMetadata(const Workspace& workspace) {
  const fs::path agent = workspace.agentDir();
  std::error_code ec;
  fs::recursive_directory_iterator it(agent, ec);
  if (ec) return "(no agent/ directory)";
  std::vector<std::string> lines;
  const std::string prefix = (agent / "").native();
  const std::size_t prefixLength = prefix.size();
  for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    struct stat st {};
    // lstat describes a link itself, not its target. An entry that cannot be examined, for
    // instance because it was just deleted, is still listed, with 0 bytes and "?" as its date.
    const bool known = ::lstat(it->path().c_str(), &st) == 0;
    if (known && S_ISDIR(st.st_mode)) continue;
    const std::string date =
        known ? formatIso(std::chrono::system_clock::from_time_t(st.st_mtime)) : "?";
    // The walk's paths all begin with the agent folder's own text and a separator.
    const std::string& full = it->path().native();
    const std::string relative =
        full.size() > prefixLength && full.compare(0, prefixLength, prefix) == 0
            ? full.substr(prefixLength)
            : it->path().lexically_relative(agent).string();
    lines.push_back(relative + "\t" +
                    std::to_string(known ? static_cast<long long>(st.st_size) : 0) + " bytes\t" +
                    date);
  }
  // Directory order is unspecified; sorting whole lines makes the listing repeatable.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

std::string DiagnosticsBundle::build(const Workspace& workspace, const Info& info) {
  MinimalZipWriter zip(std::chrono::system_clock::now());
  zip.addFile("system-info.txt", info.systemInfo);
  zip.addFile("build-version.txt", info.buildVersion);
  zip.addFile("selftest-result.txt", info.selftestResult);
  zip.addFile("config-flags.txt", keyValueLines(info.configFlags));
  zip.addFile("perms-state.txt", keyValueLines(info.permsState));
  zip.addFile("egress-chain-verify.txt", chainVerdict(info.egressChainValid));
  zip.addFile("logs-metadata.txt", logMetadata(workspace));
  return zip.finalize();
}

}  // namespace lumo
