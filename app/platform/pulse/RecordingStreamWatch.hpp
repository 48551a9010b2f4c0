#pragma once
// Tells whether the sound server's recording streams or sources may have changed since a
// given moment, from the server's own change events, so a caller can keep what it last
// listed until then instead of asking the server again, and can be told of a change
// instead of asking at all. Any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/platform/pulse/SoundServerWire.hpp"

namespace lumo {

class RecordingStreamWatch {
 public:
  // Connects to `server` (empty: the default one; never autospawns) on a thread of its own.
  // A lost or refused connection is tried again there, waiting longer after each failure
  // (from one second up to half a minute), so a restarted server is found without anyone
  // asking.
  explicit RecordingStreamWatch(std::string server);
  ~RecordingStreamWatch();
  RecordingStreamWatch(const RecordingStreamWatch&) = delete;
  RecordingStreamWatch& operator=(const RecordingStreamWatch&) = delete;

  // A count that moves on every change the server reports; nullopt while no subscription
  // stands (not yet, or the server went away), when nothing listed may be kept.
  std::optional<std::uint64_t> generation() const;
  // False when the watch's own thread could not be started: it will never report anything.
  bool running() const { return thread_.joinable(); }

  // Called on the watch's thread whenever the generation moves or the subscription is
  // lost; it must not block. After this returns with null, no earlier one is called again.
  void setOnChange(std::function<void()> onChange);

 private:
  void run();
  // Follows one connection until it is lost or the watch stops; true when it subscribed.
  bool follow(SoundServerWire& wire);
  void notify();

  std::string server_;
  int stopFd_ = -1;
  std::mutex callMutex_;  // held while onChange_ runs and while it is replaced
  std::function<void()> onChange_;
  std::atomic<std::uint64_t> changes_{0};
  std::atomic<bool> subscribed_{false};
  std::thread thread_;
};

}  // namespace lumo
