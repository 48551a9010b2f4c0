#pragma once
// Tells whether the sound server's recording streams or sources may have changed since a
// given moment, from the server's own change events, so a caller can keep what it last
// listed until then instead of asking the server again. Any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;

namespace lumo {

class RecordingStreamWatch {
 public:
  // Connects to `server` (empty: the default one; never autospawns) on a thread of its own.
  explicit RecordingStreamWatch(std::string server);
  ~RecordingStreamWatch();
  RecordingStreamWatch(const RecordingStreamWatch&) = delete;
  RecordingStreamWatch& operator=(const RecordingStreamWatch&) = delete;

  // A count that moves on every change the server reports; nullopt while no subscription
  // stands (not yet, or the server went away), when nothing listed may be kept. A lost
  // connection is tried again here, at most once a second.
  std::optional<std::uint64_t> generation();

 private:
  void connect();  // holds the loop's lock
  static void onState(pa_context* context, void* self);

  std::string server_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::atomic<std::uint64_t> changes_{0};
  std::atomic<bool> subscribed_{false};
  std::mutex retry_;
  std::chrono::steady_clock::time_point lastTry_{};
};

}  // namespace lumo
