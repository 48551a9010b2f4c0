#pragma once
// Tells whether the sound server's recording streams or sources may have changed since a
// given moment, from the server's own change events, so a caller can keep what it last
// listed until then instead of asking the server again, and can be told of a change
// instead of asking at all. Any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;
struct pa_io_event;

namespace lumo {

class RecordingStreamWatch {
 public:
  // Connects to `server` (empty: the default one; never autospawns) on a thread of its own.
  // A lost or refused connection is tried again there, so a restarted server is found
  // without anyone asking: when the server's socket is gone, once it appears (a server
  // that starts makes it anew), else waiting longer after each failure (from one second up
  // to half a minute).
  explicit RecordingStreamWatch(std::string server);
  ~RecordingStreamWatch();
  RecordingStreamWatch(const RecordingStreamWatch&) = delete;
  RecordingStreamWatch& operator=(const RecordingStreamWatch&) = delete;

  // A count that moves on every change the server reports; nullopt while no subscription
  // stands (not yet, or the server went away), when nothing listed may be kept.
  std::optional<std::uint64_t> generation() const;
  // False when the watch's own thread could not be started: it will never report anything.
  bool running() const { return loop_ != nullptr; }
  // How many times it has connected or tried to.
  std::uint64_t attempts() const { return attempts_.load(); }

  // Called on the watch's thread whenever the generation moves or the subscription is
  // lost; it must not block. After this returns with null, no earlier one is called again.
  void setOnChange(std::function<void()> onChange);

 private:
  void connect();  // on the loop's thread, or with its lock held
  void changed();
  void retryLater();
  bool awaitSocket();  // on the loop's thread: false when it cannot be awaited
  void dropSocketWatch();
  static void onState(pa_context* context, void* self);

  std::string server_;
  std::filesystem::path socket_;  // the server's socket, where it can be known; else empty
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_time_event* retry_ = nullptr;
  int inotify_ = -1;  // watching for the socket to appear
  pa_io_event* appeared_ = nullptr;
  std::chrono::seconds backoff_{1};
  std::atomic<std::uint64_t> attempts_{0};
  std::function<void()> onChange_;  // read and set under the loop's lock
  std::atomic<std::uint64_t> changes_{0};
  std::atomic<bool> subscribed_{false};
};

}  // namespace lumo
