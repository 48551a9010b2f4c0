#include "app/platform/keyring/Keyring.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/platform/keyring/KeyringWire.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Spawn.hpp"

extern char** environ;

namespace lumo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHelperName = "lumo-keyring-helper";

// LUMO_KEYRING_HELPER when set; else the helper beside this program; else the one this build made.
fs::path helperProgram() {
#ifdef LUMO_KEYRING_HELPER
  return lumo::helperProgram("LUMO_KEYRING_HELPER", kHelperName, LUMO_KEYRING_HELPER);
#else
  return lumo::helperProgram("LUMO_KEYRING_HELPER", kHelperName, {});
#endif
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the helper ended: its answer (or none) says what happened
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Standard output up to its end, cut off past what any answer holds; none when the end does
// not come within `bound`.
std::optional<std::string> readAll(int fd, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + bound;
  std::string out;
  char buffer[4096];
  while (out.size() <= KeyringWire::kMaxSecret + 1) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Runs the helper for one call and returns what it answered; none when it could not be
// started or did not end well. It gets the app's environment: the Secret Service is found
// on the session bus, and an unlock's prompt shows on the operator's display.
std::optional<std::string> call(const std::vector<std::string>& arguments, std::string_view input,
                                std::chrono::milliseconds bound, std::string& why) {
  const fs::path program = helperProgram();
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
    why = std::string(kHelperName) + " is not installed beside the app";
    return std::nullopt;
  }
  int toHelper[2] = {-1, -1}, fromHelper[2] = {-1, -1};
  if (::pipe2(toHelper, O_CLOEXEC) != 0 || ::pipe2(fromHelper, O_CLOEXEC) != 0) {
    why = std::string("no pipe for the keyring helper: ") + std::strerror(errno);
    for (int fd : {toHelper[0], toHelper[1]})
      if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  UniqueFd inputRead(toHelper[0]), inputWrite(toHelper[1]);
  UniqueFd answerRead(fromHelper[0]), answerWrite(fromHelper[1]);

  SpawnSetup setup;  // every signal at its default, whatever the calling thread had
  posix_spawn_file_actions_adddup2(&setup.actions, inputRead.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, answerWrite.get(), STDOUT_FILENO);
  // None of the app's other descriptors, and no hold on the folder the app runs in.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  posix_spawn_file_actions_addchdir_np(&setup.actions, "/");
  std::vector<std::string> args = arguments;
  args.insert(args.begin(), program.string());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, args[0].c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  inputRead.reset();
  answerWrite.reset();
  if (spawned != 0) {
    why = std::string("the keyring helper did not start: ") + std::strerror(spawned);
    return std::nullopt;
  }
  {
    PipeSignalHeld held;
    writeAll(inputWrite.get(), input);
    inputWrite.reset();
  }
  const std::optional<std::string> answer = readAll(answerRead.get(), bound);
  answerRead.reset();
  // A helper stuck on a keyring that stopped answering is stopped, never waited for.
  if (!answer) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!answer) {
    why = "the keyring gave no answer within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) + " s";
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "the keyring helper ended without an answer";
    return std::nullopt;
  }
  return answer;
}

bool done(const std::vector<std::string>& arguments, std::chrono::milliseconds bound,
          std::string_view input = {}) {
  std::string why;
  const auto answer = call(arguments, input, bound, why);
  return answer && KeyringWire::parseDone(*answer).value_or(false);
}

}  // namespace

Keyring::Keyring(std::string service, KeyringBounds bounds)
    : service_(std::move(service)), bounds_(bounds) {}

KeyringRead Keyring::read(std::string_view account) const {
  std::string why;
  const auto answer = call({"read", service_, std::string(account)}, {}, bounds_.call, why);
  if (!answer) return {KeyringRead::Outcome::unavailable, {}, why};
  if (auto read = KeyringWire::parseRead(*answer)) return *read;
  return {KeyringRead::Outcome::unavailable, {}, "the keyring helper gave no readable answer"};
}

bool Keyring::write(std::string_view account, std::string_view secret) const {
  return done({"write", service_, std::string(account)}, bounds_.call, secret);
}

bool Keyring::remove(std::string_view account) const {
  return done({"remove", service_, std::string(account)}, bounds_.call);
}

bool Keyring::unlockDefault() const { return done({"unlock", service_}, bounds_.unlock); }

}  // namespace lumo
