#include "app/platform/pulse/RecordingStreamWatch.hpp"

#include <pulse/pulseaudio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace lumo {

namespace {
// Recording streams come and go or pause; sources appear (a monitor or a microphone under
// a new index); the server's default source moves.
constexpr auto kMask = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(30);
// While the socket is awaited: for a server found otherwise than where it was looked for.
constexpr auto kAwaitedRetry = std::chrono::minutes(10);

// Where the server listens, where that can be known from here: a "unix:" address, or with
// none given, the user's own socket. Any other address is only found by trying.
std::filesystem::path socketOf(std::string address) {
  if (address.empty())
    if (const char* given = std::getenv("PULSE_SERVER")) address = given;
  if (!address.empty()) {
    if (address.rfind("unix:", 0) == 0 && address.find(' ') == std::string::npos)
      return address.substr(5);
    return {};
  }
  if (const char* runtime = std::getenv("PULSE_RUNTIME_PATH"); runtime && *runtime)
    return std::filesystem::path(runtime) / "native";
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::filesystem::path(runtime) / "pulse" / "native";
  return {};
}

void dropContext(pa_context*& context) {
  if (!context) return;
  pa_context_set_state_callback(context, nullptr, nullptr);
  pa_context_set_subscribe_callback(context, nullptr, nullptr);
  pa_context_disconnect(context);
  pa_context_unref(context);
  context = nullptr;
}
}  // namespace

RecordingStreamWatch::RecordingStreamWatch(std::string server)
    : server_(std::move(server)), socket_(socketOf(server_)) {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return;
  if (pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    return;
  }
  pa_threaded_mainloop_lock(loop_);
  connect();
  pa_threaded_mainloop_unlock(loop_);
}

RecordingStreamWatch::~RecordingStreamWatch() {
  if (!loop_) return;
  pa_threaded_mainloop_lock(loop_);
  onChange_ = nullptr;
  if (retry_) {
    pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
    retry_ = nullptr;
  }
  dropSocketWatch();
  dropContext(context_);
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

void RecordingStreamWatch::setOnChange(std::function<void()> onChange) {
  if (!loop_) return;
  pa_threaded_mainloop_lock(loop_);
  onChange_ = std::move(onChange);
  pa_threaded_mainloop_unlock(loop_);
}

void RecordingStreamWatch::connect() {
  ++attempts_;
  dropSocketWatch();
  dropContext(context_);
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Lumo call watch");
  if (!context_) {
    retryLater();
    return;
  }
  pa_context_set_state_callback(context_, &RecordingStreamWatch::onState, this);
  pa_context_set_subscribe_callback(
      context_,
      [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
        static_cast<RecordingStreamWatch*>(self)->changed();
      },
      this);
  // A refusal shows as a failed state, handled by onState.
  if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(),
                         PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    retryLater();
}

void RecordingStreamWatch::changed() {
  ++changes_;
  if (onChange_) onChange_();
}

void RecordingStreamWatch::retryLater() {
  // Never from inside the context's own callbacks: the context is replaced on the timer.
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  if (retry_) return;
  // With its socket gone the server is away: it is tried again once the socket appears,
  // not every few seconds while nothing answers.
  std::chrono::seconds wait = kAwaitedRetry;
  if (!awaitSocket()) {
    wait = backoff_;
    backoff_ = std::min(backoff_ * 2, std::chrono::seconds(kLongestRetry));
  }
  timeval at{};
  pa_timeval_add(pa_gettimeofday(&at), static_cast<pa_usec_t>(wait.count()) * PA_USEC_PER_SEC);
  retry_ = api->time_new(
      api, &at,
      [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto& watch = *static_cast<RecordingStreamWatch*>(self);
        api->time_free(event);
        watch.retry_ = nullptr;
        watch.connect();
      },
      this);
}

bool RecordingStreamWatch::awaitSocket() {
  if (appeared_) return true;
  if (socket_.empty()) return false;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return false;
  // The socket's folder, or the one above it while that is gone too.
  const auto folder = socket_.parent_path();
  if (::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB) < 0 &&
      ::inotify_add_watch(fd, folder.parent_path().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    ::close(fd);
    return false;
  }
  // Watched first, looked at second: a socket made in between is not missed. One there
  // already is a server that did not answer (stalled, or gone and left it): the timer's.
  std::error_code error;
  if (std::filesystem::exists(socket_, error) || error) {
    ::close(fd);
    return false;
  }
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  appeared_ = api->io_new(
      api, fd, PA_IO_EVENT_INPUT,
      [](pa_mainloop_api* api, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
        auto& watch = *static_cast<RecordingStreamWatch*>(self);
        char events[4096];
        while (::read(fd, events, sizeof events) > 0) {
        }
        watch.dropSocketWatch();
        if (watch.awaitSocket()) return;  // not yet: its folder came, or something beside it
        if (watch.retry_) {
          api->time_free(watch.retry_);
          watch.retry_ = nullptr;
        }
        watch.connect();
      },
      this);
  if (!appeared_) {
    ::close(fd);
    return false;
  }
  inotify_ = fd;
  return true;
}

void RecordingStreamWatch::dropSocketWatch() {
  if (appeared_) pa_threaded_mainloop_get_api(loop_)->io_free(appeared_);
  appeared_ = nullptr;
  if (inotify_ >= 0) ::close(inotify_);
  inotify_ = -1;
}

void RecordingStreamWatch::onState(pa_context* context, void* self) {
  auto& watch = *static_cast<RecordingStreamWatch*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      watch.backoff_ = kFirstRetry;
      pa_operation* op = pa_context_subscribe(
          context, kMask,
          [](pa_context*, int success, void* self) {
            auto& w = *static_cast<RecordingStreamWatch*>(self);
            // Whatever was listed before the subscription stood may be out of date.
            w.subscribed_ = success != 0;
            w.changed();
          },
          &watch);
      if (op) pa_operation_unref(op);
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // Losing the subscription is news; another refused try while the server is away is not.
      if (watch.subscribed_.exchange(false)) watch.changed();
      watch.retryLater();
      break;
    default:
      break;
  }
}

std::optional<std::uint64_t> RecordingStreamWatch::generation() const {
  if (!loop_ || !subscribed_) return std::nullopt;
  return changes_.load();
}

}  // namespace lumo
