#include "app/platform/wayland/WaylandClipboard.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/platform/wayland/WaylandConnection.hpp"
#include "kit/base/Log.hpp"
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

// Whether descriptor `name` of process `pid` is open for reading only.
bool openForReading(const std::string& pid, const char* name) {
  std::ifstream info("/proc/" + pid + "/fdinfo/" + name);
  for (std::string line; std::getline(info, line);)
    if (line.starts_with("flags:"))
      return (std::strtoul(line.c_str() + 6, nullptr, 8) & O_ACCMODE) == O_RDONLY;
  return false;
}

// Whether process `pid` holds the other end of the pipe `fd` (a reader's, passed on by the
// compositor): the only sign of who reads, as a request names no client. Its read end: the
// compositor holds our end for a moment as it passes it on, for every reader.
bool readsThrough(int pid, int fd) {
  struct stat pipe {};
  if (pid <= 0 || pid == ::getpid() || fstat(fd, &pipe) != 0 || !S_ISFIFO(pipe.st_mode))
    return false;
  const std::string wanted = "pipe:[" + std::to_string(pipe.st_ino) + "]";
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* entries = opendir(folder.c_str());
  if (!entries) return false;
  bool found = false;
  char target[64];
  while (const dirent* entry = readdir(entries)) {
    const std::string path = folder + "/" + entry->d_name;
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == wanted &&
        openForReading(std::to_string(pid), entry->d_name)) {
      found = true;
      break;
    }
  }
  closedir(entries);
  return found;
}

// The process at the other end of the socket `fd`: for our Wayland connection, the
// compositor. 0 when it cannot be told.
int peerPid(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return 0;
  return peer.pid;
}

// A clipboard readers would ask for text only: offers what is set, but no text format while
// a late paste key is held back.
bool isText(const std::string& mimeType) {
  return mimeType.starts_with("text/") || mimeType == "UTF8_STRING" || mimeType == "STRING" ||
         mimeType == "TEXT" || mimeType == "COMPOUND_TEXT";
}

// Offered alone when nothing but text was set: clipboard managers pass over it.
constexpr const char* kHoldHint = "x-kde-passwordManagerHint";
constexpr const char* kHoldHintValue = "secret";

// The last paste key's process, and the hold on text after its paste (see pasteOver), shared
// by every clipboard of this process: the copy put back and the reply left on the clipboard
// may go through different ones.
struct PasteHold {
  std::mutex mutex;
  int keyedPid = 0;
  int lastKeyedPid = 0;  // kept past the paste's end, until another key goes
  bool keyedRead = false;
  int heldPid = 0;
  std::chrono::steady_clock::time_point until;
  std::function<bool(int)> stillFocused;
  std::chrono::steady_clock::time_point lastLook;
  bool looking = false;

  static PasteHold& instance() {
    static PasteHold hold;
    return hold;
  }

  void noteReader(int fd) {
    const std::lock_guard lock(mutex);
    if (keyedPid != 0 && !keyedRead && readsThrough(keyedPid, fd)) keyedRead = true;
  }

  // Whether the reader of `fd` is the process the last paste key went into and draws with
  // GTK. Asked while the paste runs and after it, while the hold lasts: a late V's requests
  // come one format after another and may straddle the paste's end.
  bool gtkKeyedReader(int fd) {
    int pids[2] = {};
    {
      const std::lock_guard lock(mutex);
      pids[0] = keyedPid;
      pids[1] = heldPid != 0 ? heldPid : lastKeyedPid;
    }
    for (const int pid : pids)
      if (readsThrough(pid, fd)) return WaylandClipboard::pastesEmptyAsText(pid);
    return false;
  }

  // The reader of `fd` as reader() says it.
  int readerOf(int fd) {
    int pid = 0;
    {
      const std::lock_guard lock(mutex);
      pid = keyedPid != 0 ? keyedPid : lastKeyedPid;
    }
    if (pid == 0) return WaylandClipboard::kAnotherReader;
    return readsThrough(pid, fd) ? pid : WaylandClipboard::kAnotherReader;
  }

  void end(const char* why) {
    if (heldPid == 0) return;
    heldPid = 0;
    stillFocused = nullptr;
    log("hands", std::string("the clipboard offers its text again: ") + why);
  }

  // Whether text is held back now. With `look`, asks the compositor whether the held
  // window still has the keyboard (at most every 100 ms, never under the lock): only the
  // clipboards' own threads look, so no caller waits on the compositor.
  bool holding(bool look) {
    std::unique_lock lock(mutex);
    if (heldPid == 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) {
      end("the hold's bound passed");
      return false;
    }
    if (!look || looking || now - lastLook < std::chrono::milliseconds(100) || !stillFocused)
      return true;
    looking = true;
    lastLook = now;
    const int pid = heldPid;
    const auto focused = stillFocused;
    lock.unlock();
    const bool still = focused(pid);
    lock.lock();
    looking = false;
    if (heldPid == pid && !still) end("the window the paste key went into lost the keyboard");
    return heldPid != 0;
  }
};

}  // namespace

bool WaylandClipboard::pastesEmptyAsText(int pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/libgtk-3.so") != std::string::npos ||
        line.find("/libgtk-4.so") != std::string::npos)
      return true;
  return false;
}

namespace {
// The pipe of the request answered on this thread now; -1 outside one.
thread_local int answeringFd = -1;
}  // namespace

void WaylandClipboard::keyedInto(int pid) {
  auto& hold = PasteHold::instance();
  const std::lock_guard lock(hold.mutex);
  hold.keyedPid = pid;
  if (pid != 0) hold.lastKeyedPid = pid;
  hold.keyedRead = false;
}

void WaylandClipboard::noteRead(int pid) {
  auto& hold = PasteHold::instance();
  const std::lock_guard lock(hold.mutex);
  if (pid > 0 && pid == hold.keyedPid) hold.keyedRead = true;
}

int WaylandClipboard::reader() {
  return answeringFd < 0 ? 0 : PasteHold::instance().readerOf(answeringFd);
}

void WaylandClipboard::pasteOver(std::function<bool(int pid)> stillFocused, bool refused) {
  auto& hold = PasteHold::instance();
  const std::lock_guard lock(hold.mutex);
  const int pid = std::exchange(hold.keyedPid, 0);
  if (pid == 0 || (hold.keyedRead && !refused)) return;
  hold.heldPid = pid;
  hold.until = std::chrono::steady_clock::now() + kTextHold;
  hold.stillFocused = std::move(stillFocused);
  hold.lastLook = {};
  log("hands",
      std::string(refused ? "the window Lumo's paste key went into was refused the clipboard"
                          : "the window Lumo's paste key went into has not read the clipboard") +
          ": no text is offered while "
          "it keeps the keyboard, " +
          std::to_string(kTextHold.count()) + " ms at most");
}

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
  // Our source offers `ours` without its text, held back after a paste (see pasteOver).
  bool textWithheld = false;
  std::function<bool()> mayServeText;
  std::function<void()> taken;
  std::string error;
  // Guards the connection and everything above; the server thread dispatches under it.
  mutable std::mutex mutex;
  std::atomic<bool> stopping = false;
  std::thread server;

  // Answers other clients' reads of our clipboard as they come.
  void serve() {
    while (!stopping) {
      pollfd p = {connection.fd(), POLLIN, 0};
      const bool woken = poll(&p, 1, 100) > 0;
      // Looked at outside our lock: a set() may wait on the hold's.
      const bool held = PasteHold::instance().holding(true);
      std::lock_guard lock(mutex);
      if (!connection.isConnected()) return;
      if (woken) connection.dispatchAvailable();
      if (textWithheld && source && !held) offer(ours, false);
    }
  }

  // Puts `contents` on the clipboard through a new source of ours, without its text formats
  // when `withholdText`. Under the lock.
  bool offer(const ClipboardContents& contents, bool withholdText) {
    WaylandPtr<zwlr_data_control_source_v1, zwlr_data_control_source_v1_destroy> made(
        zwlr_data_control_manager_v1_create_data_source(manager.get()));
    bool offered = false;
    for (const auto& format : contents) {
      if (withholdText && isText(format.mimeType)) continue;
      zwlr_data_control_source_v1_offer(made.get(), format.mimeType.c_str());
      offered = offered || format.mimeType != kHoldHint;
    }
    if (withholdText && !offered) zwlr_data_control_source_v1_offer(made.get(), kHoldHint);
    zwlr_data_control_source_v1_add_listener(made.get(), &sourceListener, this);
    zwlr_data_control_device_v1_set_selection(device.get(), made.get());
    source = std::move(made);
    ours = contents;
    textWithheld = withholdText;
    return connection.roundtrip();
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
    PasteHold::instance().noteReader(owned.fd);
    if (self->textWithheld && isText(mime)) {
      // Asked of an earlier source of ours, which offered text: a late paste's next format.
      self->refuseText(owned.fd, mime);
      return;
    }
    bool known = false;
    for (const auto& format : self->ours) known = known || format.mimeType == mime;
    if (!known && std::string_view(mime) == kHoldHint) {
      writeToReader(owned.fd, kHoldHintValue);
      return;
    }
    for (const auto& format : self->ours) {
      if (format.mimeType == mime) {
        const bool text = format.mimeType.starts_with("text/");
        answeringFd = owned.fd;
        const bool serve = !text || !self->mayServeText || self->mayServeText();
        answeringFd = -1;
        if (serve)
          writeToReader(owned.fd, format.data);
        else
          self->refuseText(owned.fd, mime);
        break;
      }
    }
  }
  // A text request answered with no text. An end of file is what most toolkits paste
  // nothing for; GTK pastes it as an empty text, over the field's selection (a password
  // field selects all as it takes the focus), and drops bytes that are no UTF-8 as no text
  // at all, asking the next format.
  static void refuseText(int fd, const char* mime) {
    const bool gtk = PasteHold::instance().gtkKeyedReader(fd);
    if (gtk) writeToReader(fd, kNoText);
    log("hands", std::string("a request for ") + mime + " got no text" +
                     (gtk ? " (in the shape GTK takes for none)" : ""));
  }

  static void onCancelled(void* data, zwlr_data_control_source_v1*) {
    auto* self = static_cast<Impl*>(data);
    self->source.reset();  // another client copied: the clipboard is theirs now
    self->ours.clear();
    self->textWithheld = false;
    self->mayServeText = nullptr;
    if (auto taken = std::exchange(self->taken, nullptr)) taken();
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

int WaylandClipboard::compositorPid() const {
  std::lock_guard lock(impl_->mutex);
  return peerPid(impl_->connection.fd());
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
  auto& hold = PasteHold::instance();
  // A paste of Lumo's own starts: its text must be there for its key.
  if (mayServeText) {
    const std::lock_guard lock(hold.mutex);
    hold.end("Lumo pastes again");
  }
  const bool withholdText = hold.holding(false);
  std::lock_guard lock(impl_->mutex);
  if (!impl_->device || !impl_->connection.isConnected()) return false;
  impl_->mayServeText = std::move(mayServeText);
  if (contents.empty()) {
    zwlr_data_control_device_v1_set_selection(impl_->device.get(), nullptr);
    impl_->source.reset();
    impl_->ours.clear();
    impl_->textWithheld = false;
    return impl_->connection.roundtrip();
  }
  return impl_->offer(contents, withholdText);
}

void WaylandClipboard::whenTaken(std::function<void()> taken) {
  const std::lock_guard lock(impl_->mutex);
  impl_->taken = std::move(taken);
}

}  // namespace lumo
