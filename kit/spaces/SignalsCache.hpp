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
#include "kit/memory/Workspace.hpp"
#include "kit/spaces/SpaceSignals.hpp"

namespace lumo {

// What SignalsStore::all() reads, kept between frames: the resolver runs on every
// context sample, and re-reading (or even stat-ing) a thousand signals files each time
// buys nothing when none changed. The spaces folder and each space folder are watched
// with inotify: while no event arrived since the last check and every file was settled
// then, a call costs one read of the watch descriptor. Any event, or a file still inside
// its settle window, makes the next call check every file again, so a hand edit, a new
// space or a removed one is seen on the next frame. Without inotify (no descriptor, or
// the watch limit reached) every call checks. Safe to share between threads.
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
  // True when the watches saw something since the last call (or cannot be relied on).
  bool watchSawChange();
  void watch(const std::filesystem::path& folder, bool spacesFolder);
  void check();

  Workspace workspace_;
  std::chrono::nanoseconds settleWindow_;
  mutable std::mutex mutex_;
  FileState listingState_;
  bool listingTrusted_ = false;
  std::vector<std::string> candidates_;  // folder names under spaces/, sorted
  std::map<std::string, Entry> entries_;
  std::shared_ptr<const std::vector<SpaceSignals>> snapshot_;
  bool allSettled_ = false;
  UniqueFd inotify_;
  bool watching_ = false;  // every folder of the last check is watched
  std::size_t fileReads_ = 0;
  std::size_t checks_ = 0;
};

}  // namespace lumo
