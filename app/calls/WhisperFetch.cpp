#include "app/calls/WhisperFetch.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Spawn.hpp"
#include "kit/model/Environment.hpp"

namespace lumo::WhisperFetch {

namespace {

constexpr const char* kModelKey = "LUMO_WHISPER_FETCH";
constexpr const char* kDirKey = "LUMO_WHISPER_FETCH_DIR";
constexpr const char* kFromKey = "LUMO_WHISPER_FETCH_FROM";
constexpr const char* kParentKey = "LUMO_WHISPER_FETCH_PARENT";
constexpr const char* kProgressKey = "LUMO_WHISPER_FETCH_PROGRESS";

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

bool downloadHere(WhisperModel::Variant variant, const WhisperModel::Source& source,
                  const WhisperModel::ByteProgress& bytes, std::string* why) {
  try {
    WhisperModel::ensure(
        variant, [](const std::string& line) { log("call", line); }, source, bytes);
    return true;
  } catch (const std::exception& error) {
    log("call", std::string("whisper download failed: ") + error.what());
    if (why) *why = error.what();
    return false;
  }
}

// The copy's side of the progress pipe: a line "<received> <total or ->" each time the
// percentage moves (each 4 MB when the size is unknown), and "! <reason>" when it failed,
// so the pipe never fills with lines nobody needs.
WhisperModel::ByteProgress progressWriter(int fd) {
  if (fd < 0) return {};
  auto last = std::make_shared<std::int64_t>(-1);
  return [fd, last](std::uint64_t received, std::optional<std::uint64_t> total) {
    const std::int64_t step = total && *total > 0
                                  ? static_cast<std::int64_t>(received * 100 / *total)
                                  : static_cast<std::int64_t>(received >> 22);
    if (step == *last) return;
    *last = step;
    const std::string line =
        std::to_string(received) + " " + (total ? std::to_string(*total) : std::string("-")) + "\n";
    (void)!::write(fd, line.data(), line.size());
  };
}

void writeFailure(int fd, std::string reason) {
  if (fd < 0) return;
  for (char& c : reason)
    if (c == '\n' || c == '\r') c = ' ';
  const std::string line = "! " + reason + "\n";
  (void)!::write(fd, line.data(), line.size());
}

// Reads the copy's progress lines until it closes its end, handing each on.
void readProgress(int fd, const WhisperModel::ByteProgress& bytes, std::string* why) {
  std::string pending;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.starts_with("! ")) {
        if (why) *why = line.substr(2);
        continue;
      }
      const auto space = line.find(' ');
      if (space == std::string::npos || !bytes) continue;
      std::uint64_t received = 0, total = 0;
      const char* first = line.data();
      const auto [receivedEnd, receivedError] = std::from_chars(first, first + space, received);
      if (receivedError != std::errc()) continue;
      const std::string_view rest(line.data() + space + 1, line.size() - space - 1);
      const auto [totalEnd, totalError] =
          std::from_chars(rest.data(), rest.data() + rest.size(), total);
      bytes(received, totalError == std::errc() ? std::optional(total) : std::nullopt);
    }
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
  const std::string progressKey = environment(kProgressKey);
  const int progressFd = progressKey.empty() ? -1 : std::atoi(progressKey.c_str());
  std::string why;
  const bool done = downloadHere(*variant, source, progressWriter(progressFd), &why);
  if (!done) writeFailure(progressFd, why);
  std::fflush(stdout);
  std::_Exit(done ? 0 : 1);
}

bool fetch(WhisperModel::Variant variant, const WhisperModel::Source& source,
           const WhisperModel::ByteProgress& bytes, std::string* why) {
  return fetch(variant, source, served ? "/proc/self/exe" : "", bytes, why);
}

bool fetch(WhisperModel::Variant variant, const WhisperModel::Source& source,
           const std::filesystem::path& program, const WhisperModel::ByteProgress& bytes,
           std::string* why) {
  if (program.empty() || source.http) return downloadHere(variant, source, bytes, why);

  // The progress pipe: its write end becomes a fixed descriptor in the copy only.
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    const std::string reason = std::strerror(errno);
    log("call", "could not start the whisper download: " + reason);
    if (why) *why = "could not start the download: " + reason;
    return false;
  }
  UniqueFd readEnd(ends[0]);
  UniqueFd writeEnd(ends[1]);
  const int childProgressFd = writeEnd.get() == 3 ? 4 : 3;

  std::vector<std::string> added = {
      std::string(kModelKey) + "=" + std::string(WhisperModel::shortName(variant)),
      std::string(kDirKey) + "=" + source.dir.string(),
      std::string(kFromKey) + "=" + source.repositoryBase,
      std::string(kParentKey) + "=" + std::to_string(::getpid()),
      std::string(kProgressKey) + "=" + std::to_string(childProgressFd)};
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
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.get(), childProgressFd);
  pid_t pid = 0;
  int spawned = 0;
  {
    std::lock_guard lock(childLock);
    if (stopping) {
      if (why) *why = "Lumo is quitting";
      return false;
    }
    spawned = posix_spawn(&pid, programName.c_str(), &setup.actions, &setup.attributes, argv,
                          envp.data());
    if (spawned == 0) child = pid;
  }
  writeEnd.reset();  // the copy holds the only write end: its end is the pipe's end
  if (spawned != 0) {
    log("call", "could not start the whisper download: " + std::string(std::strerror(spawned)));
    if (why) *why = "could not start the download: " + std::string(std::strerror(spawned));
    return false;
  }
  readProgress(readEnd.get(), bytes, why);
  const int status = waitForChild(pid);
  const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!done && why && why->empty()) *why = "the download stopped";
  return done;
}

void stop() {
  std::lock_guard lock(childLock);
  stopping = true;
  if (child > 0) ::kill(child, SIGTERM);
}

}  // namespace lumo::WhisperFetch
