#include "app/calls/WhisperFetch.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kit/base/Log.hpp"
#include "kit/model/Environment.hpp"

namespace lumo::WhisperFetch {

namespace {

constexpr const char* kModelKey = "LUMO_WHISPER_FETCH";
constexpr const char* kDirKey = "LUMO_WHISPER_FETCH_DIR";
constexpr const char* kFromKey = "LUMO_WHISPER_FETCH_FROM";
constexpr const char* kParentKey = "LUMO_WHISPER_FETCH_PARENT";

std::atomic<bool> served{false};

// The copy downloading now (0: none), and whether a stop came first; the copy is reaped
// only under the lock, so a stop never signals a process id handed on to another.
std::mutex childLock;
pid_t child = 0;
bool stopping = false;

std::string environment(const char* key) {
  const char* value = std::getenv(key);
  return value ? value : "";
}

bool downloadHere(WhisperModel::Variant variant, const WhisperModel::Source& source) {
  try {
    WhisperModel::ensure(
        variant, [](const std::string& line) { log("call", line); }, source);
    return true;
  } catch (const std::exception& error) {
    log("call", std::string("whisper download failed: ") + error.what());
    return false;
  }
}

// Waits for the copy without reaping it, then reaps it under the lock.
int waitForChild(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard lock(childLock);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  child = 0;
  return status;
}

}  // namespace

void runIfRequested() {
  const std::string name = environment(kModelKey);
  if (name.empty()) {
    served = true;
    return;
  }
  // A copy never outlives the app that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (std::to_string(::getppid()) != environment(kParentKey)) std::_Exit(1);
  const auto variant = WhisperModel::fromConfigName(name);
  if (!variant) std::_Exit(1);
  WhisperModel::Source source;
  source.dir = environment(kDirKey);
  source.repositoryBase = environment(kFromKey);
  const bool done = downloadHere(*variant, source);
  std::fflush(stdout);
  std::_Exit(done ? 0 : 1);
}

bool fetch(WhisperModel::Variant variant, const WhisperModel::Source& source) {
  return fetch(variant, source, served ? "/proc/self/exe" : "");
}

bool fetch(WhisperModel::Variant variant, const WhisperModel::Source& source,
           const std::filesystem::path& program) {
  if (program.empty() || source.http) return downloadHere(variant, source);

  std::vector<std::string> added = {
      std::string(kModelKey) + "=" + std::string(WhisperModel::shortName(variant)),
      std::string(kDirKey) + "=" + source.dir.string(),
      std::string(kFromKey) + "=" + source.repositoryBase,
      std::string(kParentKey) + "=" + std::to_string(::getpid())};
  // The environment every child starts with (no model key: the copy only downloads),
  // plus what the copy is to fetch.
  std::vector<std::string> inherited = childEnvironment();
  std::vector<char*> envp;
  for (auto& entry : added) envp.push_back(entry.data());
  for (auto& entry : inherited) {
    if (entry.starts_with("LUMO_WHISPER_FETCH")) continue;
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  std::string programName = program.string();
  char* argv[] = {programName.data(), nullptr};

  // The copy starts with every signal at its default and none blocked, whatever this
  // worker thread had.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int spawned = 0;
  {
    std::lock_guard lock(childLock);
    if (stopping) {
      posix_spawnattr_destroy(&attributes);
      return false;
    }
    spawned = posix_spawn(&pid, programName.c_str(), nullptr, &attributes, argv, envp.data());
    if (spawned == 0) child = pid;
  }
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    log("call", "could not start the whisper download: " + std::string(std::strerror(spawned)));
    return false;
  }
  const int status = waitForChild(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void stop() {
  std::lock_guard lock(childLock);
  stopping = true;
  if (child > 0) ::kill(child, SIGTERM);
}

}  // namespace lumo::WhisperFetch
