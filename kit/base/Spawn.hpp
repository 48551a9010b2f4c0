#pragma once
#include <signal.h>
#include <spawn.h>

#include <filesystem>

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

// A helper program: the path in `variable` when set; else `name` beside this program
// (where it is installed beside `lumo`); else `built`, the one this build made (empty when
// none).
std::filesystem::path helperProgram(const char* variable, const char* name,
                                    const std::filesystem::path& built);

// A write to a child that has ended raises SIGPIPE, which would end this process: the
// signal is held back on this thread while it lives, and a pending one taken after.
class PipeSignalHeld {
 public:
  PipeSignalHeld();
  ~PipeSignalHeld();
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_, saved_;
};

}  // namespace lumo
