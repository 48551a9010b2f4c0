#include "app/platform/wayland/WaylandClipboard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "app/platform/wayland/WaylandConnection.hpp"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace lumo {

namespace {

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Writes all of `data` to a reader's pipe. A reader that closed its end early raises
// SIGPIPE, which would end this process: it is held back for the write and taken after.
void writeToReader(int fd, const std::string& data) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const timespec now{};
  while (sigtimedwait(&pipeSignal, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// Reads a pipe to its end; none when the writer does not finish by the deadline.
std::optional<std::string> readAll(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string out;
  char buffer[65536];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

struct WaylandClipboard::Impl {
  explicit Impl(const std::string& display) : connection(display) {}

  struct Offer {
    WaylandPtr<zwlr_data_control_offer_v1, zwlr_data_control_offer_v1_destroy> proxy;
    std::vector<std::string> mimeTypes;
  };

  WaylandConnection connection;  // first: destroyed after every object below
  WaylandPtr<wl_seat, wl_seat_destroy> seat;
  WaylandPtr<zwlr_data_control_manager_v1, zwlr_data_control_manager_v1_destroy> manager;
  WaylandPtr<zwlr_data_control_device_v1, zwlr_data_control_device_v1_destroy> device;
  // Offers announced but not yet named by a selection event, and the one on the clipboard.
  std::vector<std::unique_ptr<Offer>> announced;
  std::unique_ptr<Offer> selection;
  // Our own source while it is on the clipboard, and what it holds.
  WaylandPtr<zwlr_data_control_source_v1, zwlr_data_control_source_v1_destroy> source;
  ClipboardContents ours;
  std::function<bool()> mayServeText;
  std::string error;
  // Guards the connection and everything above; the server thread dispatches under it.
  mutable std::mutex mutex;
  std::atomic<bool> stopping = false;
  std::thread server;

  // Answers other clients' reads of our clipboard as they come.
  void serve() {
    while (!stopping) {
      pollfd p = {connection.fd(), POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      std::lock_guard lock(mutex);
      if (!connection.isConnected()) return;
      connection.dispatchAvailable();
    }
  }

  static void onOfferMime(void* data, zwlr_data_control_offer_v1*, const char* mime) {
    static_cast<Offer*>(data)->mimeTypes.emplace_back(mime);
  }
  static constexpr zwlr_data_control_offer_v1_listener offerListener = {onOfferMime};

  static void onDataOffer(void* data, zwlr_data_control_device_v1*,
                          zwlr_data_control_offer_v1* id) {
    auto* self = static_cast<Impl*>(data);
    auto offer = std::make_unique<Offer>();
    offer->proxy.reset(id);
    zwlr_data_control_offer_v1_add_listener(id, &offerListener, offer.get());
    self->announced.push_back(std::move(offer));
  }
  static void onSelection(void* data, zwlr_data_control_device_v1*,
                          zwlr_data_control_offer_v1* id) {
    auto* self = static_cast<Impl*>(data);
    self->selection.reset();
    for (auto it = self->announced.begin(); it != self->announced.end(); ++it) {
      if ((*it)->proxy.get() == id) {
        self->selection = std::move(*it);
        self->announced.erase(it);
        break;
      }
    }
  }
  static void onFinished(void* data, zwlr_data_control_device_v1*) {
    auto* self = static_cast<Impl*>(data);
    self->error = "the compositor closed the clipboard device";
    self->selection.reset();
    self->announced.clear();
    self->source.reset();
    self->device.reset();
  }
  static void onPrimarySelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {
  }
  static constexpr zwlr_data_control_device_v1_listener deviceListener = {
      onDataOffer, onSelection, onFinished, onPrimarySelection};

  static void onSend(void* data, zwlr_data_control_source_v1*, const char* mime, int fd) {
    auto* self = static_cast<Impl*>(data);
    Fd owned{fd};
    for (const auto& format : self->ours) {
      if (format.mimeType == mime) {
        // A text held back is a reader's end of file: it pastes nothing.
        const bool text = format.mimeType.starts_with("text/");
        if (!text || !self->mayServeText || self->mayServeText())
          writeToReader(owned.fd, format.data);
        break;
      }
    }
  }
  static void onCancelled(void* data, zwlr_data_control_source_v1*) {
    auto* self = static_cast<Impl*>(data);
    self->source.reset();  // another client copied: the clipboard is theirs now
    self->ours.clear();
    self->mayServeText = nullptr;
  }
  static constexpr zwlr_data_control_source_v1_listener sourceListener = {onSend, onCancelled};
};

WaylandClipboard::WaylandClipboard(const std::string& display)
    : impl_(std::make_unique<Impl>(display)) {
  auto& c = impl_->connection;
  if (c.isConnected()) {
    impl_->seat.reset(c.bind<wl_seat>(wl_seat_interface, 1, 1));
    impl_->manager.reset(
        c.bind<zwlr_data_control_manager_v1>(zwlr_data_control_manager_v1_interface, 1, 1));
  }
  if (!impl_->seat || !impl_->manager) {
    impl_->error = "no clipboard access on this desktop" +
                   (c.error().empty() ? std::string() : ": " + c.error());
    return;
  }
  impl_->device.reset(
      zwlr_data_control_manager_v1_get_data_device(impl_->manager.get(), impl_->seat.get()));
  zwlr_data_control_device_v1_add_listener(impl_->device.get(), &Impl::deviceListener, impl_.get());
  if (!c.roundtrip()) {
    impl_->error = c.error();
    return;
  }
  impl_->server = std::thread([impl = impl_.get()] { impl->serve(); });
}

WaylandClipboard::~WaylandClipboard() {
  impl_->stopping = true;
  if (impl_->server.joinable()) impl_->server.join();
  // What we put on the clipboard goes with us: the compositor clears it when its source
  // is destroyed, as it does for any client that quits.
  impl_->source.reset();
  impl_->selection.reset();
  impl_->announced.clear();
  impl_->device.reset();
}

bool WaylandClipboard::isAvailable() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->device && impl_->connection.isConnected();
}

std::string WaylandClipboard::error() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->error;
}

ClipboardContents WaylandClipboard::contents(std::chrono::milliseconds timeout) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->device || !impl_->connection.roundtrip()) return {};
  // Ours is answered from memory: reading it through the compositor would wait on
  // ourselves.
  if (impl_->source) return impl_->ours;
  if (!impl_->selection) return {};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  ClipboardContents out;
  const auto mimeTypes = impl_->selection->mimeTypes;
  for (const auto& mime : mimeTypes) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) break;
    Fd reader{ends[0]}, writer{ends[1]};
    zwlr_data_control_offer_v1_receive(impl_->selection->proxy.get(), mime.c_str(), writer.fd);
    if (!impl_->connection.flush()) break;
    writer.reset();  // the owner holds its own copy; ours would keep the pipe open
    auto data = readAll(reader.fd, deadline);
    if (data) out.push_back({mime, std::move(*data)});
    // The selection may have changed while we read: a later read goes to the new owner.
    impl_->connection.dispatchAvailable();
    if (!impl_->selection) break;
  }
  return out;
}

bool WaylandClipboard::set(const ClipboardContents& contents, std::function<bool()> mayServeText) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->device || !impl_->connection.isConnected()) return false;
  auto& c = impl_->connection;
  impl_->mayServeText = std::move(mayServeText);
  if (contents.empty()) {
    zwlr_data_control_device_v1_set_selection(impl_->device.get(), nullptr);
    impl_->source.reset();
    impl_->ours.clear();
    return c.roundtrip();
  }
  WaylandPtr<zwlr_data_control_source_v1, zwlr_data_control_source_v1_destroy> source(
      zwlr_data_control_manager_v1_create_data_source(impl_->manager.get()));
  for (const auto& format : contents)
    zwlr_data_control_source_v1_offer(source.get(), format.mimeType.c_str());
  zwlr_data_control_source_v1_add_listener(source.get(), &Impl::sourceListener, impl_.get());
  zwlr_data_control_device_v1_set_selection(impl_->device.get(), source.get());
  impl_->source = std::move(source);
  impl_->ours = contents;
  return c.roundtrip();
}

}  // namespace lumo
