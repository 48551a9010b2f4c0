#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_proxy;

namespace lumo {

// One global the compositor announced: its registry name, interface and newest version.
struct WaylandGlobal {
  std::uint32_t name = 0;
  std::string interface;
  std::uint32_t version = 0;
  bool operator==(const WaylandGlobal&) const = default;
};

// Destroys a bound Wayland object through its interface's own destroy request.
template <typename T, void (*Destroy)(T*)>
struct WaylandDeleter {
  void operator()(T* object) const {
    if (object) Destroy(object);
  }
};
template <typename T, void (*Destroy)(T*)>
using WaylandPtr = std::unique_ptr<T, WaylandDeleter<T, Destroy>>;

// A client connection to the compositor with its globals listed. Failures are values:
// isConnected() is false and error() says why (no display, a refused socket, a protocol
// error the compositor raised, a compositor that stopped answering). Not thread-safe: one
// thread owns a connection. Objects bound through it must be destroyed before it.
class WaylandConnection {
 public:
  // Connects to `display` (a socket name under $XDG_RUNTIME_DIR or an absolute path; empty
  // means $WAYLAND_DISPLAY) and waits up to `timeout` for the list of globals.
  explicit WaylandConnection(const std::string& display = {},
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  bool isConnected() const;
  const std::string& error() const;
  wl_display* display() const;

  const std::vector<WaylandGlobal>& globals() const;
  // The first global of that interface; nullopt when the compositor has none.
  std::optional<WaylandGlobal> global(std::string_view interface) const;

  // Binds a global at min(its version, maxVersion); nullptr, with error() set, when it is
  // absent or older than minVersion.
  wl_proxy* bind(const wl_interface& interface, std::uint32_t minVersion, std::uint32_t maxVersion);
  wl_proxy* bind(const WaylandGlobal& global, const wl_interface& interface, std::uint32_t version);
  template <typename T>
  T* bind(const wl_interface& interface, std::uint32_t minVersion, std::uint32_t maxVersion) {
    return reinterpret_cast<T*>(bind(interface, minVersion, maxVersion));
  }

  // Sends every queued request and waits until the compositor has handled them and sent
  // their events (which are dispatched). False on a timeout or a broken connection.
  bool roundtrip(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Dispatches events until `done` holds; false when the timeout ends first or the
  // connection breaks.
  bool dispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Sends queued requests without waiting for anything.
  bool flush();
  // Reads and dispatches the events already on the socket without waiting, then flushes:
  // for a caller that watches fd() in its own event loop.
  bool dispatchAvailable();
  int fd() const;

 private:
  bool fail(std::string message);
  bool checkDisplayError();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumo
