#include "kit/base/Spawn.hpp"

#include <pthread.h>

#include <csignal>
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
  posix_spawnattr_setflags(
      &attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

SpawnSetup::~SpawnSetup() {
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

PipeSignalHeld::PipeSignalHeld() {
  sigemptyset(&pipe_);
  sigaddset(&pipe_, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
}

PipeSignalHeld::~PipeSignalHeld() {
  const timespec none{0, 0};
  while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace lumo
