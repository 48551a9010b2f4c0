#include "app/platform/pulse/RecordingStreamWatch.hpp"

#include <pulse/pulseaudio.h>

namespace lumo {

namespace {
// Recording streams come and go or pause; sources appear (a monitor or a microphone under
// a new index); the server's default source moves.
constexpr auto kMask = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
constexpr auto kRetry = std::chrono::seconds(1);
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
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

void RecordingStreamWatch::connect() {
  lastTry_ = std::chrono::steady_clock::now();
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Lumo call watch");
  if (!context_) return;
  pa_context_set_state_callback(context_, &RecordingStreamWatch::onState, this);
  pa_context_set_subscribe_callback(
      context_,
      [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
        ++static_cast<RecordingStreamWatch*>(self)->changes_;
      },
      this);
  // A failure shows as a failed state, handled by onState.
  pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                     nullptr);
}

void RecordingStreamWatch::onState(pa_context* context, void* self) {
  auto& watch = *static_cast<RecordingStreamWatch*>(self);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      pa_operation* op = pa_context_subscribe(
          context, kMask,
          [](pa_context*, int success, void* self) {
            auto& w = *static_cast<RecordingStreamWatch*>(self);
            // Whatever was listed before the subscription stood may be out of date.
            ++w.changes_;
            w.subscribed_ = success != 0;
          },
          &watch);
      if (op) pa_operation_unref(op);
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      ++watch.changes_;
      watch.subscribed_ = false;
      break;
    default:
      break;
  }
}

std::optional<std::uint64_t> RecordingStreamWatch::generation() {
  if (!loop_) return std::nullopt;
  if (subscribed_) return changes_.load();
  std::lock_guard guard(retry_);
  if (std::chrono::steady_clock::now() - lastTry_ >= kRetry) {
    pa_threaded_mainloop_lock(loop_);
    const auto state = context_ ? pa_context_get_state(context_) : PA_CONTEXT_FAILED;
    if (!PA_CONTEXT_IS_GOOD(state)) connect();
    pa_threaded_mainloop_unlock(loop_);
  }
  return std::nullopt;
}

}  // namespace lumo
