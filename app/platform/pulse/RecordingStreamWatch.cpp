#include "app/platform/pulse/RecordingStreamWatch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace lumo {

namespace {

// Recording streams come and go or pause; sources appear (a monitor or a microphone under
// a new index); the server's default source moves. The protocol's subscription masks.
constexpr std::uint32_t kSourceMask = 0x0002;
constexpr std::uint32_t kSourceOutputMask = 0x0008;
constexpr std::uint32_t kServerMask = 0x0080;
constexpr std::uint32_t kMask = kSourceMask | kSourceOutputMask | kServerMask;
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(30);
constexpr auto kHandshake = std::chrono::seconds(5);
// How long the rest of a frame, or a reply, may take once the server is talking.
constexpr auto kReplyLimit = std::chrono::seconds(10);

}  // namespace

RecordingStreamWatch::RecordingStreamWatch(std::string server) : server_(std::move(server)) {
  stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) return;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
  }
}

RecordingStreamWatch::~RecordingStreamWatch() {
  setOnChange(nullptr);
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  if (stopFd_ >= 0) ::close(stopFd_);
}

void RecordingStreamWatch::setOnChange(std::function<void()> onChange) {
  std::lock_guard lock(callMutex_);
  onChange_ = std::move(onChange);
}

void RecordingStreamWatch::notify() {
  std::lock_guard lock(callMutex_);
  if (onChange_) onChange_();
}

void RecordingStreamWatch::run() {
  auto backoff = std::chrono::seconds(kFirstRetry);
  for (;;) {
    if (auto wire = SoundServerWire::open(server_, "Lumo call watch", kHandshake)) {
      if (follow(*wire)) backoff = kFirstRetry;
    }
    // Losing the subscription is news; another refused try while the server is away is not.
    if (subscribed_.exchange(false)) notify();
    pollfd stop{stopFd_, POLLIN, 0};
    if (::poll(&stop, 1, static_cast<int>(std::chrono::milliseconds(backoff).count())) != 0) return;
    backoff = std::min(backoff * 2, std::chrono::seconds(kLongestRetry));
  }
}

bool RecordingStreamWatch::follow(SoundServerWire& wire) {
  const auto subscribed = wire.ask(SoundServerWire::subscribe, WireTags().u32(kMask), kReplyLimit);
  if (!subscribed || subscribed->command != SoundServerWire::reply) return false;
  // Whatever was listed before the subscription stood may be out of date.
  ++changes_;
  subscribed_ = true;
  notify();
  for (;;) {
    // Waits for the server with no deadline: at rest nothing comes, and a stop ends it.
    auto packet = wire.read(std::chrono::hours(24), stopFd_);
    if (!packet) {
      if (wire.lost()) return true;
      pollfd stop{stopFd_, POLLIN, 0};
      if (::poll(&stop, 1, 0) != 0) return true;
      continue;
    }
    if (packet->command == SoundServerWire::subscribeEvent) {
      ++changes_;
      notify();
    }
  }
}

std::optional<std::uint64_t> RecordingStreamWatch::generation() const {
  if (!subscribed_) return std::nullopt;
  return changes_.load();
}

}  // namespace lumo
