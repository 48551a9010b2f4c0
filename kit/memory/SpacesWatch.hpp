#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "kit/base/Files.hpp"

namespace lumo {

// Which spaces' folders changed since the last look, without looking at every space: the
// spaces folder and each space's folder are watched with inotify, and a look while nothing
// changed costs one read of the watch descriptor, whatever the workspace holds. Only the
// files directly in a space's folder are followed (its header, commitments, pending queue,
// signals, memory), not its subfolders. When the watch cannot tell (the first look, a
// dropped event, a space folder renamed, no inotify, the watch limit reached) it says so,
// and the caller looks at every space, handing each to watchSpace before reading its files.
// Not thread-safe: one owner, one look at a time.
class SpacesWatch {
 public:
  explicit SpacesWatch(std::filesystem::path spacesDir);

  struct Changes {
    // The watch cannot tell what changed: look at every space.
    bool everything = true;
    // Folder name under the spaces folder → the names of its files that changed; an empty
    // name when the folder itself came, went or cannot be watched.
    std::map<std::string, std::set<std::string>> bySpace;
  };

  // What changed since the last call. After one that reports everything the watch starts
  // again: the caller hands every space folder it looks at to watchSpace.
  Changes take();

  // Watches one space's folder. Called before its files are looked at: a change after the
  // look raises an event, one before it is seen by the look itself. A folder that cannot be
  // watched (the limit reached) makes the next take() report everything; a name that is not
  // a folder is reported changed at every take().
  void watchSpace(const std::string& id);

  const std::filesystem::path& spacesDir() const { return spacesDir_; }
  // Space folders under watch now (for tests and measurements).
  std::size_t watchCount() const { return spaceOf_.size(); }

 private:
  void restart();
  // Drains the queue into `out`; false when the watch can no longer be relied on.
  bool drain(Changes& out);

  std::filesystem::path spacesDir_;
  UniqueFd fd_;
  bool reliable_ = false;
  int spacesWatch_ = -1;
  std::map<int, std::string> spaceOf_;  // watch descriptor → space folder name
  std::set<std::string> unwatched_;     // names that are there but are no folder
};

}  // namespace lumo
