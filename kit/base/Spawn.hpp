#pragma once
#include <spawn.h>

namespace lumo {

// posix_spawn's two C objects, released however the start ends. The child starts with every
// signal at its default and none blocked, whatever the starting thread had; `flags` adds
// more (POSIX_SPAWN_SETPGROUP with the attributes' process group, for one).
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  explicit SpawnSetup(short flags = 0);
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace lumo
