#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Files.hpp"
#include "kit/memory/SpacesWatch.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/spaces/SpaceSignals.hpp"

namespace lumo {

// What SignalsStore::all() reads, kept between frames: the resolver runs on every
// context sample, and re-reading (or even stat-ing) a thousand signals files each time
// buys nothing when none changed. The spaces are watched (SpacesWatch): while nothing
// changed a call costs one read of the watch descriptor, and a change looks again at the
// spaces it names only (a signals file they name is read again whatever its stamp), so a
// hand edit, a new space or a removed one is seen on the next frame. What the watch cannot
// follow (and, without inotify, every call) checks every file. Safe to share between
// threads.
class SignalsCache {
 public:
  // File stamps come from a coarse clock (and are 2 s wide on some file systems): two
  // writes inside one tick can leave the same stamp and size. A file is trusted from
  // the cache only once its stamps are older than `settleWindow`.
  explicit SignalsCache(Workspace workspace,
                        std::chrono::nanoseconds settleWindow = std::chrono::seconds(2))
      : workspace_(std::move(workspace)), settleWindow_(settleWindow) {}

  // Equal to SignalsStore(workspace).all() at the moment of the call.
  std::vector<SpaceSignals> all();
  // The same, shared read-only instead of copied; never null.
  std::shared_ptr<const std::vector<SpaceSignals>> snapshot();

  // How many signals files were decoded, and how many full checks of the files ran, so
  // far (for tests and benchmarks).
  std::size_t fileReads() const;
  std::size_t checks() const;

  // A file's identity and version: device, inode, size, change and modification times.
  struct FileState {
    bool exists = false;
    long long device = 0, inode = 0, size = 0;
    long long mtimeNs = 0, ctimeNs = 0;
    bool blurs = false;  // its file system's times cannot tell same-size versions apart
    bool operator==(const FileState&) const = default;
  };

 private:
  struct Entry {
    FileState state;
    bool trusted = false;  // false when the file changed too recently to rely on its stamp
    std::optional<SpaceSignals> signals;
  };

  std::vector<std::string> spaceIds();
  bool settled(const FileState& state) const;
  void check();
  // Looks again at the spaces the watch named only.
  void recheck(const SpacesWatch::Changes& changes);
  std::optional<Entry> lookAt(const std::string& id, bool fileChanged);

  Workspace workspace_;
  std::chrono::nanoseconds settleWindow_;
  mutable std::mutex mutex_;
  FileState listingState_;
  bool listingTrusted_ = false;
  std::vector<std::string> candidates_;  // folder names under spaces/, sorted
  std::map<std::string, Entry> entries_;
  std::shared_ptr<const std::vector<SpaceSignals>> snapshot_;
  SpacesWatch watch_{workspace_.spacesDir()};
  std::size_t fileReads_ = 0;
  std::size_t checks_ = 0;
};

}  // namespace lumo
