/*
 * Finds and replaces other running copies by probing flock locks on files named after pids.
 * claimSingleInstance drives it: under the launch lock it lists the live copies, signals those the
 * policy picks, registers this process, then waits for each old lock to fall. A probe is a shared
 * lock tried without blocking, which fails while a copy holds its exclusive one. Listing also
 * clears files without a holder, so a copy need not delete its own file when it quits.
 */
#include "app/platform/instance/InstanceRegistry.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <thread>

#include "kit/base/Log.hpp"
#include "kit/shell/SingleInstancePolicy.hpp"

namespace lumo {

namespace fs = std::filesystem;

namespace {

constexpr auto kExitWait = std::chrono::seconds(5);
// The timed wait polls because flock takes no timeout: 5 s in steps of 25 ms is about 200 tries
// per copy.
constexpr auto kPollStep = std::chrono::milliseconds(25);

// A folder we made ourselves, or one that is ours and private; never a link.
bool privateFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // lstat, since stat would describe a link's target. This check decides, so the error of
  // create_directories is not looked at. Mode 0755 gives 0755 & 0077 = 0055, which is tightened to
  // 0700.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

// Accepts only the spelling registerSelf writes: "12a" stops early, "-5" is not positive and
// "99999999999" overflows, so each gives nullopt.
std::optional<std::int32_t> pidFromName(const std::string& name) {
  std::int32_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  if (std::to_string(pid) != name) return std::nullopt;  // "007" is not a pid file
  return pid;
}

// O_NONBLOCK keeps the open of a FIFO from hanging; O_NOFOLLOW makes it fail on a link put there
// after the caller's lstat.
UniqueFd openEntry(const fs::path& path, int flags) {
  return UniqueFd(::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
}

}  // namespace

std::optional<fs::path> InstanceRegistry::defaultFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    const fs::path base = fs::path(runtime) / "lumo";
    // The parent is checked first: behind a linked parent, "instances" would be created in the
    // link's target.
    if (privateFolder(base) && privateFolder(base / "instances")) return base / "instances";
  }
  const fs::path base = "/tmp/lumo-" + std::to_string(::getuid());
  if (privateFolder(base) && privateFolder(base / "instances")) return base / "instances";
  return std::nullopt;
}

InstanceRegistry::InstanceRegistry(fs::path folder) : folder_(std::move(folder)) {}

bool InstanceRegistry::registerSelf() {
  const fs::path path = folder_ / std::to_string(::getpid());
  ::unlink(path.c_str());  // a leftover of an earlier process with our pid, or a link
  UniqueFd fd(::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  // Closing this descriptor drops the lock, so it is kept as long as the registry object.
  self_ = std::move(fd);
  return true;
}

std::vector<std::int32_t> InstanceRegistry::otherLiveInstances() const {
  std::vector<std::int32_t> live;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    const auto pid = pidFromName(name);
    if (!pid) {
      if (name != ".launch") ::unlink(entry.path().c_str());
      continue;
    }
    // Our own lock would fail the probe below too: flock conflicts between separate opens even
    // within one process.
    if (*pid == ::getpid()) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      ::unlink(entry.path().c_str());
      continue;
    }
    UniqueFd fd = openEntry(entry.path(), O_RDONLY);
    if (!fd) continue;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
      ::unlink(entry.path().c_str());  // nobody holds it: that copy is gone
      continue;
    }
    live.push_back(*pid);
  }
  return live;
}

bool InstanceRegistry::waitForExit(std::int32_t pid, std::chrono::milliseconds limit) const {
  const fs::path path = folder_ / std::to_string(pid);
  UniqueFd fd = openEntry(path, O_RDONLY);
  if (!fd) return true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollStep);
  }
  return true;
}

InstanceRegistry::LaunchLock::LaunchLock(const fs::path& folder)
    : fd_(::open((folder / ".launch").c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600)) {
  if (fd_ && ::flock(fd_.get(), LOCK_EX) != 0) fd_.reset();
}

bool claimSingleInstance(InstanceRegistry& registry, bool terminateOthers) {
  const InstanceRegistry::LaunchLock launch(registry.folder());
  std::vector<std::int32_t> older;
  if (terminateOthers) {
    const auto running = registry.otherLiveInstances();
    older = SingleInstancePolicy::pidsToTerminate(std::string(SingleInstancePolicy::appID), running,
                                                  ::getpid());
    for (const auto pid : older) {
      log("single-instance", "terminating a previous Lumo instance (pid " + std::to_string(pid) +
                                 ") — this launch wins");
      ::kill(pid, SIGTERM);
    }
  }
  // Still under the launch lock: between creating the file and locking it, another launch's
  // listing would take it for stale and unlink it.
  const bool registered = registry.registerSelf();
  for (const auto pid : older) registry.waitForExit(pid, kExitWait);
  return registered;
}

}  // namespace lumo
