/*
 * Opens a connection to the compositor, collects the globals it announces and pumps events with
 * deadlines. The constructor attaches registry handlers and does a first roundtrip, whose
 * dispatching fills the list that global() and bind() search. Waiting goes through
 * dispatchUntil(), while dispatchAvailable() serves a caller with its own event loop. Connection
 * errors end in fail(), which marks the connection broken, and later binds, flushes and waits then
 * return at once.
 */
#include "app/platform/wayland/WaylandConnection.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace lumo {

// Its heap address is the data pointer given to the registry listener, so it has to stay put for
// as long as the registry exists.
struct WaylandConnection::Impl {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  std::vector<WaylandGlobal> globals;
  std::string error;
  bool broken = false;

  static void onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
    // The interface string belongs to the event and lasts only for this call; the std::string
    // member keeps a copy.
    static_cast<Impl*>(data)->globals.push_back({name, interface, version});
  }
  static void onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& globals = static_cast<Impl*>(data)->globals;
    std::erase_if(globals, [name](const WaylandGlobal& g) { return g.name == name; });
  }
  static constexpr wl_registry_listener registryListener = {onGlobal, onGlobalRemove};
};

WaylandConnection::WaylandConnection(const std::string& display, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>()) {
  impl_->display = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (!impl_->display) {
    // Saved first, since building the strings below may change errno.
    const int err = errno;
    const std::string name = display.empty() ? "$WAYLAND_DISPLAY" : display;
    fail("no Wayland display at " + name + ": " + std::strerror(err));
    return;
  }
  impl_->registry = wl_display_get_registry(impl_->display);
  wl_registry_add_listener(impl_->registry, &Impl::registryListener, impl_.get());
  roundtrip(timeout);
}

WaylandConnection::~WaylandConnection() {
  // The registry is a proxy of the display and has to go before the disconnect frees it.
  if (impl_->registry) wl_registry_destroy(impl_->registry);
  if (impl_->display) wl_display_disconnect(impl_->display);
}

bool WaylandConnection::isConnected() const { return impl_->display && !impl_->broken; }
const std::string& WaylandConnection::error() const { return impl_->error; }
wl_display* WaylandConnection::display() const { return impl_->display; }
const std::vector<WaylandGlobal>& WaylandConnection::globals() const { return impl_->globals; }

// Returns a copy, so the result stays valid when a later dispatch adds or removes globals.
std::optional<WaylandGlobal> WaylandConnection::global(std::string_view interface) const {
  for (const auto& g : impl_->globals)
    if (g.interface == interface) return g;
  return std::nullopt;
}

wl_proxy* WaylandConnection::bind(const wl_interface& interface, std::uint32_t minVersion,
                                  std::uint32_t maxVersion) {
  // On a broken connection error() is left alone, so it still names the first cause.
  if (!isConnected()) return nullptr;
  const auto g = global(interface.name);
  if (!g) {
    impl_->error = std::string("the compositor offers no ") + interface.name;
    return nullptr;
  }
  if (g->version < minVersion) {
    impl_->error = std::string("the compositor offers ") + interface.name + " version " +
                   std::to_string(g->version) + ", older than " + std::to_string(minVersion);
    return nullptr;
  }
  // For example, a global at version 7 bound with a maximum of 99 gives 7, and with a maximum of 5
  // gives 5. Asking for more than was announced would be a protocol error.
  return bind(*g, interface, std::min(g->version, maxVersion));
}

wl_proxy* WaylandConnection::bind(const WaylandGlobal& global, const wl_interface& interface,
                                  std::uint32_t version) {
  if (!isConnected()) return nullptr;
  return static_cast<wl_proxy*>(
      wl_registry_bind(impl_->registry, global.name, &interface, version));
}

// Returns false so that a caller can record the failure and leave in one statement.
bool WaylandConnection::fail(std::string message) {
  impl_->broken = true;
  impl_->error = std::move(message);
  return false;
}

// A fatal error leaves the display unusable; it names the object and code the compositor
// gave, which says which request it refused.
bool WaylandConnection::checkDisplayError() {
  const int err = wl_display_get_error(impl_->display);
  if (err == 0) return true;
  if (err == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(impl_->display, &interface, &id);
    return fail(std::string("the compositor refused a request: ") +
                (interface ? interface->name : "unknown object") + " error " +
                std::to_string(code));
  }
  return fail(std::string("the Wayland connection broke: ") + std::strerror(err));
}

bool WaylandConnection::flush() {
  if (!isConnected()) return false;
  // A full socket buffer (EAGAIN) only delays the rest; the next flush sends it.
  if (wl_display_flush(impl_->display) < 0 && errno != EAGAIN) return checkDisplayError();
  return checkDisplayError();
}

// Each turn runs queued events, tests done(), then sends requests and sleeps until the socket is
// readable or the deadline passes. Since done() is tested before the clock, a condition already
// met succeeds even with a zero timeout.
bool WaylandConnection::dispatchUntil(const std::function<bool()>& done,
                                      std::chrono::milliseconds timeout) {
  if (!isConnected()) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  wl_display* d = impl_->display;
  while (true) {
    if (wl_display_dispatch_pending(d) < 0) return checkDisplayError();
    if (done()) return true;
    // prepare_read refuses while events are still queued, so they are dispatched until it
    // succeeds. From then on, each way out has to read or cancel.
    while (wl_display_prepare_read(d) != 0) {
      if (wl_display_dispatch_pending(d) < 0) return checkDisplayError();
    }
    // Sent before sleeping: a request left in the buffer would never get the answer being waited
    // for.
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(d);
      return checkDisplayError();
    }
    // Recomputed each turn, so signals and unrelated events cannot stretch the total wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      wl_display_cancel_read(d);
      // A timeout only sets the message; broken stays false and the connection can be used again.
      impl_->error = "the compositor did not answer in time";
      return false;
    }
    pollfd fd = {wl_display_get_fd(d), POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready <= 0) {
      wl_display_cancel_read(d);
      if (ready < 0 && errno != EINTR) return fail("polling the Wayland socket failed");
      continue;
    }
    // This only moves events into the queue; their handlers run at the top of the next turn.
    if (wl_display_read_events(d) < 0) return checkDisplayError();
  }
}

int WaylandConnection::fd() const {
  return impl_->display ? wl_display_get_fd(impl_->display) : -1;
}

bool WaylandConnection::dispatchAvailable() {
  if (!isConnected()) return false;
  wl_display* d = impl_->display;
  while (wl_display_prepare_read(d) != 0) {
    if (wl_display_dispatch_pending(d) < 0) return checkDisplayError();
  }
  pollfd fd = {wl_display_get_fd(d), POLLIN, 0};
  // A zero timeout makes poll report what is there now and return.
  if (poll(&fd, 1, 0) > 0) {
    if (wl_display_read_events(d) < 0) return checkDisplayError();
  } else {
    wl_display_cancel_read(d);
  }
  // Runs the handlers for what was just read; the flush after it sends any requests they made.
  if (wl_display_dispatch_pending(d) < 0) return checkDisplayError();
  return flush();
}

// The compositor handles requests in order, so its answer to the sync shows that everything sent
// earlier has been processed.
bool WaylandConnection::roundtrip(std::chrono::milliseconds timeout) {
  if (!isConnected()) return false;
  bool synced = false;
  static constexpr wl_callback_listener listener = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback* callback = wl_display_sync(impl_->display);
  wl_callback_add_listener(callback, &listener, &synced);
  const bool ok = dispatchUntil([&] { return synced; }, timeout);
  // Also destroyed after a timeout: the listener points at the local synced, and a late answer
  // must not write to it once this function has returned.
  wl_callback_destroy(callback);
  return ok;
}

}  // namespace lumo
