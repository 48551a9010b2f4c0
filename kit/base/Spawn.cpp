/*
 * Prepares the start of child processes: their signal state, the path of a helper program, and
 * holding SIGPIPE back in the calling thread.
 */
#include "kit/base/Spawn.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace lumo {

SpawnSetup::SpawnSetup(short flags) {
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Blocked and ignored signals pass through exec to a child; the mask and defaults set above undo
  // that only when these two flags are present.
  posix_spawnattr_setflags(
      &attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

SpawnSetup::~SpawnSetup() {
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

std::filesystem::path helperProgram(const char* variable, const char* name,
                                    const std::filesystem::path& built) {
  if (const char* forced = std::getenv(variable); forced && *forced) return forced;
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto beside = self.parent_path() / name;
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  return built;
}

PipeSignalHeld::PipeSignalHeld() {
  sigemptyset(&pipe_);
  sigaddset(&pipe_, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
}

PipeSignalHeld::~PipeSignalHeld() {
  // A SIGPIPE raised meanwhile is still pending and would be delivered on unblocking, so it is
  // consumed first. The zero timeout makes this a poll that ends once none is left.
  const timespec none{0, 0};
  while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace lumo
