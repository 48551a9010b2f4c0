#pragma once
// Which copies of Lumo run for this user. Each copy holds an exclusive lock on the file
// instances/<pid> in a private runtime folder for as long as it lives, so a copy is
// running exactly when its file is locked: a stale file of a crashed copy, or a pid the
// system has since given to another program, is never mistaken for a live copy.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>
#include "kit/base/Files.hpp"

namespace lumo {

class InstanceRegistry {
 public:
  // $XDG_RUNTIME_DIR/lumo/instances, else /tmp/lumo-<uid>/instances when that folder is
  // ours and private (0700, not a link). Nullopt when neither can be used.
  static std::optional<std::filesystem::path> defaultFolder();

  explicit InstanceRegistry(std::filesystem::path folder);

  // Takes this process's lock; false when the file cannot be made or locked.
  bool registerSelf();
  // The pids of other live copies. Entries nobody holds are removed; links and other odd
  // entries are removed without being followed.
  std::vector<std::int32_t> otherLiveInstances() const;
  // Waits until the copy's lock is released (it quit) or `limit` passes; true when gone.
  bool waitForExit(std::int32_t pid, std::chrono::milliseconds limit) const;

  // Serialises concurrent launches: while held, no other launch lists or registers, so of
  // two launches at once the later one sees the earlier and wins.
  class LaunchLock {
   public:
    explicit LaunchLock(const std::filesystem::path& folder);
    bool held() const { return bool(fd_); }

   private:
    UniqueFd fd_;
  };

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  UniqueFd self_;
};

// The newest launch wins: asks every other live copy to quit (SIGTERM, logging one line
// each) and waits up to five seconds per copy, so the hot key and the tray are free when
// this copy takes them. Registers this copy. False when no registry could be used.
bool claimSingleInstance(InstanceRegistry& registry, bool terminateOthers);

}  // namespace lumo
