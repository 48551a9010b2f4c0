#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>
#include "kit/perception/FileWatchSource.hpp"

namespace lumo {

// Watches whole folder trees with inotify: every folder below the roots gets a watch,
// folders created later are watched (and scanned, since files may land in them before
// their watch exists) at once, and links are never followed. Changes are gathered for
// `latency` and delivered as one batch on the watcher's own thread; when the kernel
// dropped events the batch is empty.
class InotifyFileWatcher final : public FileWatchSource {
 public:
  explicit InotifyFileWatcher(std::vector<std::filesystem::path> roots,
                              std::chrono::milliseconds latency = std::chrono::milliseconds(500));
  ~InotifyFileWatcher() override;  // stops
  InotifyFileWatcher(const InotifyFileWatcher&) = delete;
  InotifyFileWatcher& operator=(const InotifyFileWatcher&) = delete;

  // Starts the thread; a second start while running does nothing. Without inotify (or
  // with no root to watch) nothing is delivered, and the log says why once.
  void start(Handler onChange) override;
  // Ends the thread; once it returns no batch is delivered. Not from inside the handler.
  void stop() override;

  // Folders under watch now (for tests and measurements).
  std::size_t watchCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
