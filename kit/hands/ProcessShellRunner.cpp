#include "kit/hands/ProcessShellRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include "kit/base/Files.hpp"
#include "kit/base/Spawn.hpp"
#include "kit/base/Text.hpp"
#include "kit/hands/RunbookSafety.hpp"
#include "kit/model/Environment.hpp"

namespace lumo {

namespace {

using Clock = std::chrono::steady_clock;

ShellResult refusal(const std::string& message) { return {127, "", message}; }

int waitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

// The program as an absolute path, looked up once in PATH's absolute entries. An empty or
// relative entry would be read against the child's working folder (the repository the
// step names), so a file there could stand in for the program. A word holding "/" is
// taken as written.
std::optional<std::string> resolveProgram(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) return program;
  std::string path;
  if (const char* value = std::getenv("PATH")) {
    path = value;
  } else {
    path = "/usr/local/bin:/usr/bin:/bin";
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string folder = path.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + program;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

// The programs a repository may name in its own configuration (or in a file it includes)
// that a git child would start by itself: pinned off at the command-line level, which
// outranks every configuration file. Clean filters cannot be pinned by name; the git
// allowlist keeps out the subcommands that run them.
constexpr std::pair<const char*, const char*> kGitPins[] = {
    {"core.fsmonitor", "false"},           {"core.hooksPath", "/dev/null"},
    {"log.showSignature", "false"},        {"gpg.program", "/bin/false"},
    {"gpg.openpgp.program", "/bin/false"}, {"gpg.x509.program", "/bin/false"},
    {"gpg.ssh.program", "/bin/false"},
};

using Pins = std::vector<std::pair<std::string, std::string>>;

// What a git child starts with: none of our GIT_* variables (GIT_DIR, GIT_WORK_TREE,
// GIT_CONFIG_* and the rest would send the step to another repository or configuration
// file than the one it names), the pins above and `more`.
std::vector<std::string> gitEnvironment(std::vector<std::string> entries, const Pins& more) {
  std::erase_if(entries, [](const std::string& entry) { return entry.starts_with("GIT_"); });
  Pins pins(std::begin(kGitPins), std::end(kGitPins));
  pins.insert(pins.end(), more.begin(), more.end());
  entries.push_back("GIT_CONFIG_COUNT=" + std::to_string(pins.size()));
  for (std::size_t i = 0; i < pins.size(); ++i) {
    entries.push_back("GIT_CONFIG_KEY_" + std::to_string(i) + "=" + pins[i].first);
    entries.push_back("GIT_CONFIG_VALUE_" + std::to_string(i) + "=" + pins[i].second);
  }
  return entries;
}

// Subcommands that may show a diff, and so run a diff driver's program or the external
// diff, or convert a file for it with a textconv program: their own switches turn both off.
const std::set<std::string, std::less<>> kDiffing = {
    "diff", "log", "show", "whatchanged", "format-patch", "diff-tree", "diff-index", "diff-files"};
// Subcommands that may convert a file with a textconv program, and have no external diff.
const std::set<std::string, std::less<>> kTextconv = {"blame", "annotate", "grep"};

// The repository's filter drivers (which a diff, a status or an add may start on its
// files) by name, each pinned to no program. Names are read from the configuration the
// command itself would read: the same global options, the same environment. None when
// git could not say (a time-out on an include that never answers, a broken file).
std::optional<Pins> filterPins(const std::vector<std::string>& argv, std::size_t subcommand,
                               const std::string& cwd, const ProcessShellRunner::Call& call,
                               ShellResult& failure) {
  std::vector<std::string> lookup(argv.begin(), argv.begin() + static_cast<long>(subcommand));
  for (const char* word : {"config", "--name-only", "--get-regexp", "^filter\\."})
    lookup.emplace_back(word);
  const ShellResult found = ProcessShellRunner::run(lookup, cwd, call);
  Pins pins;
  if (found.exitCode == 1 && found.stdout.empty()) return pins;  // no filter configured
  if (!found.ok()) {
    // The runner's own refusal (no git to start) stands as it is.
    failure = found.exitCode == 127
                  ? found
                  : ShellResult{found.exitCode, "",
                                "git could not read its configuration: " + found.stderr};
    return std::nullopt;
  }
  for (const auto& line : text::splitLines(found.stdout)) {
    const auto dot = line.rfind('.');
    if (dot == std::string::npos || dot <= 7) continue;
    const std::string driver = line.substr(0, dot);  // "filter.<name>"
    for (const char* key : {".clean", ".smudge", ".process"}) pins.emplace_back(driver + key, "");
    pins.emplace_back(driver + ".required", "false");
  }
  return pins;
}

std::string decoded(std::string bytes) {
  return text::isValidUtf8(bytes) ? std::move(bytes) : std::string();
}

}  // namespace

ShellResult ProcessShellRunner::run(const std::vector<std::string>& argv, const std::string& cwd) {
  return run(argv, cwd, Call{"", timeLimit_, std::size_t(-1)});
}

ShellResult ProcessShellRunner::run(const std::vector<std::string>& argv, const std::string& cwd,
                                    const Call& call) {
  if (argv.empty()) return refusal("empty argv");
  if (RunbookSafety::programName(argv[0]) != "git")
    return spawn(argv, cwd, call, childEnvironment());
  // A git that waits on something that never answers (a FIFO it includes, a stale mount, a
  // lock) holds whatever waits on it: its own, shorter bound.
  Call bounded = call;
  bounded.timeLimit = std::min<std::chrono::milliseconds>(call.timeLimit, gitTimeLimit);
  const auto subcommand = RunbookSafety::gitSubcommandIndex(argv);
  // Reading or writing the configuration starts no filter and shows no diff.
  if (!subcommand || argv[*subcommand] == "config")
    return spawn(argv, cwd, bounded, gitEnvironment(childEnvironment(), {}));
  ShellResult failure;
  const auto pins = filterPins(argv, *subcommand, cwd, bounded, failure);
  if (!pins) return failure;
  std::vector<std::string> pinned = argv;
  const auto after = pinned.begin() + static_cast<long>(*subcommand) + 1;
  if (kDiffing.count(argv[*subcommand]))
    pinned.insert(after, {"--no-ext-diff", "--no-textconv"});
  else if (kTextconv.count(argv[*subcommand]))
    pinned.insert(after, "--no-textconv");
  return spawn(pinned, cwd, bounded, gitEnvironment(childEnvironment(), *pins));
}

ShellResult ProcessShellRunner::spawn(const std::vector<std::string>& argv, const std::string& cwd,
                                      const Call& call,
                                      const std::vector<std::string>& environment) {
  const auto timeLimit = call.timeLimit;
  // A child that exits before reading all its input must not kill us with SIGPIPE: the
  // signal stays blocked on this thread while we write, and a pending one is consumed.
  struct PipeSignalGuard {
    sigset_t pipe, saved;
    explicit PipeSignalGuard(bool active) : active(active) {
      if (!active) return;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, &saved);
    }
    ~PipeSignalGuard() {
      if (!active) return;
      const timespec none{0, 0};
      while (sigtimedwait(&pipe, nullptr, &none) > 0) {
      }
      pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    bool active;
  } pipeGuard(!call.input.empty());

  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0)
    return refusal(std::string("spawn failed: ") + std::strerror(errno));
  UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]);
  if (::pipe2(errPipe, O_CLOEXEC) != 0)
    return refusal(std::string("spawn failed: ") + std::strerror(errno));
  UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);
  UniqueFd inRead, inWrite;
  if (!call.input.empty()) {
    int inPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0)
      return refusal(std::string("spawn failed: ") + std::strerror(errno));
    inRead = UniqueFd(inPipe[0]);
    inWrite = UniqueFd(inPipe[1]);
    ::fcntl(inWrite.get(), F_SETFL, ::fcntl(inWrite.get(), F_GETFL) | O_NONBLOCK);
  }

  // Its own process group (so a time-out reaches its children too), default signal
  // handling and an empty mask whatever the app set for itself.
  SpawnSetup setup(POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  if (inRead) {
    posix_spawn_file_actions_adddup2(&setup.actions, inRead.get(), STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&setup.actions, cwd.c_str());

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const auto program = resolveProgram(argv[0]);
  if (!program) return refusal("spawn failed: " + argv[0] + " not found on PATH");
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, program->c_str(), &setup.actions, &setup.attributes,
                                  args.data(), envp.data());
  if (error != 0) return refusal(std::string("spawn failed: ") + std::strerror(error));
  outWrite.reset();
  errWrite.reset();
  inRead.reset();

  std::string out, err;
  std::size_t inputSent = 0;
  bool overCap = false;
  const auto deadline = Clock::now() + timeLimit;
  auto killAt = Clock::time_point::max();
  bool timedOut = false;
  bool killed = false;
  char buffer[65536];
  while (outRead || errRead) {
    pollfd fds[3];
    nfds_t count = 0;
    if (outRead) fds[count++] = {outRead.get(), POLLIN, 0};
    if (errRead) fds[count++] = {errRead.get(), POLLIN, 0};
    if (inWrite) fds[count++] = {inWrite.get(), POLLOUT, 0};
    const auto now = Clock::now();
    const auto next = timedOut ? killAt : deadline;
    if (now >= next || (overCap && !timedOut)) {
      if (!timedOut) {
        timedOut = true;
        ::kill(-pid, SIGTERM);
        killAt = now + std::chrono::seconds(2);
        continue;
      }
      ::kill(-pid, SIGKILL);
      killed = true;
      break;  // a process that left the group may still hold the pipes: stop reading
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(wait + 1, 60000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (inWrite && fds[i].fd == inWrite.get()) {
        if (fds[i].revents & (POLLERR | POLLHUP)) {
          inWrite.reset();  // the child stopped reading
        } else if (fds[i].revents & POLLOUT) {
          const ssize_t n =
              ::write(inWrite.get(), call.input.data() + inputSent, call.input.size() - inputSent);
          if (n > 0) inputSent += static_cast<std::size_t>(n);
          if ((n < 0 && errno != EAGAIN && errno != EINTR) || inputSent == call.input.size())
            inWrite.reset();
        }
        continue;
      }
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      UniqueFd& fd = fds[i].fd == outRead.get() ? outRead : errRead;
      std::string& sink = fds[i].fd == outRead.get() ? out : err;
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n > 0) {
        if (!overCap) sink.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > call.outputCap) overCap = true;
      } else if (n == 0 || errno != EINTR) {
        fd.reset();
      }
    }
  }
  outRead.reset();
  errRead.reset();
  if (timedOut && !killed) ::kill(-pid, SIGKILL);  // the leader closed its pipes but may linger
  int code = waitForExit(pid);
  if (overCap) return {125, "", "output over " + std::to_string(call.outputCap) + " bytes"};
  if (timedOut) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count();
    return {124, decoded(std::move(out)), "timed out after " + std::to_string(seconds) + " s"};
  }
  return {code, decoded(std::move(out)), decoded(std::move(err))};
}

}  // namespace lumo
