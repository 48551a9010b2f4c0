#include "app/platform/pulse/RecordingStreamWatch.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace lumo {

namespace {
// Recording streams come and go or pause; sources appear (a monitor or a microphone under
// a new index); the server's default source moves.
constexpr auto kMask = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(30);

void dropContext(pa_context*& context) {
  if (!context) return;
  pa_context_set_state_callback(context, nullptr, nullptr);
  pa_context_set_subscribe_callback(context, nullptr, nullptr);
  pa_context_disconnect(context);
  pa_context_unref(context);
  context = nullptr;
}
}  // namespace

RecordingStreamWatch::RecordingStreamWatch(std::string server) : server_(std::move(server)) {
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
  timeval at{};
  pa_timeval_add(pa_gettimeofday(&at), static_cast<pa_usec_t>(backoff_.count()) * PA_USEC_PER_SEC);
  backoff_ = std::min(backoff_ * 2, std::chrono::seconds(kLongestRetry));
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
