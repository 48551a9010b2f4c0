/*
 * Records the default microphone and the monitor of the default output through PulseAudio and
 * passes both to one handler as mono float samples. start() connects, arms both channels and
 * blocks until they settle or the time limit passes; from then on libpulse's thread drives the
 * work through callbacks. For each channel the path is a device lookup in armMic() or armSystem(),
 * a stream made by open(), and an outcome recorded by settled() or dead(), which also wakes
 * start(). A change of default device enters the same path again. The mainloop lock guards the
 * Pulse state, statusMutex_ the status texts, and deliver() picks up the handler from sink_.
 */
#include "app/platform/pulse/LiveAudioSource.hpp"

#include <pulse/pulseaudio.h>

#include <list>
#include <vector>

#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/calls/AudioDownmix.hpp"

namespace lumo {

namespace {

constexpr double kMicRate = 16000;
// One limit for the whole of start(): connecting and arming share these five seconds.
constexpr pa_usec_t kSettleLimit = 5 * PA_USEC_PER_SEC;
// About 85 ms of 16 kHz audio per read, as one 4,096-frame buffer at 48 kHz would give.
constexpr std::uint32_t kMicFragmentBytes = 1366 * sizeof(float);

// The cast drops the decimals that std::to_string() would print for a double: 48000 instead of
// 48000.000000.
std::string whole(double rate) { return std::to_string(static_cast<long long>(rate)); }

const char* const kNoInputStatus =
    "DEAD \u2014 input reports no format (no input device / mic grant revoked?)";
const char* const kNoInputLog =
    "MIC TAP DEAD \u2014 input reports no format (no input device / no mic grant?)";

}  // namespace

// Everything of libpulse; touched only under the mainloop lock (callbacks hold it).
struct LiveAudioSource::Pulse {
  // One arming of one channel; callbacks of an older arming are ignored.
  struct Tag {
    Pulse* pulse;
    Channel channel;
    // The channel's counter at the time of arming; current() compares the two to tell whether a
    // newer arming has replaced this one.
    unsigned generation;
    std::string live;  // the status once the stream is ready
  };

  LiveAudioSource* self;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* mic = nullptr;
  pa_stream* system = nullptr;
  pa_time_event* timer = nullptr;
  bool timedOut = false;
  int pending = 0;  // channels still opening
  std::string defaultSource, defaultSink;
  double systemRate = 0;
  int systemChannels = 1;
  // The number of the latest arming, indexed by the Channel value.
  unsigned generations[2] = {0, 0};
  // Callbacks hold raw pointers to these entries. A list keeps them in place while it grows, and
  // none is removed before Pulse goes, so even a late callback can still read its tag.
  std::list<Tag> tags;

  explicit Pulse(LiveAudioSource* owner) : self(owner) {}

  // Raising the counter is what makes older tags stale. If the first arming got 1 and a device
  // switch arms again with 2, a lookup reply still carrying 1 fails current() and is dropped.
  Tag* tag(Channel channel) {
    tags.push_back({this, channel, ++generations[static_cast<int>(channel)], {}});
    return &tags.back();
  }
  bool current(const Tag* t) const {
    return t->generation == generations[static_cast<int>(t->channel)];
  }
  pa_stream*& stream(Channel channel) { return channel == Channel::mic ? mic : system; }
  void signal() { pa_threaded_mainloop_signal(loop, 0); }

  // Records the outcome of an arming and lowers pending, so whoever arms a channel must raise
  // pending first. The signal makes the wait in start() look at the count again.
  void settled(Channel channel, bool active, const std::string& status, const std::string& line) {
    self->setStatus(channel, active, status);
    self->log(line);
    --pending;
    signal();
  }
  void dead(Channel channel, const std::string& reason) {
    if (channel == Channel::mic) {
      settled(channel, false, "DEAD \u2014 " + reason, "MIC TAP DEAD \u2014 " + reason);
    } else {
      settled(channel, false, "DEAD \u2014 " + reason,
              reason + " \u2014 capturing your side only.");
    }
  }
  std::string error() const { return pa_strerror(pa_context_errno(context)); }

  void close(Channel channel) {
    pa_stream*& s = stream(channel);
    if (!s) return;
    // The callbacks go first, so that disconnecting does not report a state change and no samples
    // arrive for a stream on its way out. The slot ends up null, which makes a second close() do
    // nothing.
    pa_stream_set_state_callback(s, nullptr, nullptr);
    pa_stream_set_read_callback(s, nullptr, nullptr);
    pa_stream_disconnect(s);
    pa_stream_unref(s);
    s = nullptr;
  }

  // Asks the server for its defaults, then arms the given channels from them.
  void arm(bool armMic, bool armSystem) {
    struct Request {
      Pulse* pulse;
      bool mic, system;
    };
    // On the heap because the reply comes after arm() has returned. The callback takes ownership;
    // if no operation could be made, the callback never runs and the request is deleted below.
    auto* request = new Request{this, armMic, armSystem};
    // Raised before asking, so start() cannot find a count of zero while the reply is still on its
    // way.
    pending += (armMic ? 1 : 0) + (armSystem ? 1 : 0);
    pa_operation* op = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
          std::unique_ptr<Request> r(static_cast<Request*>(userdata));
          Pulse& p = *r->pulse;
          // Kept beyond this reply: onServerChange() compares later defaults with these names.
          // Empty stands for no default.
          p.defaultSource = info && info->default_source_name ? info->default_source_name : "";
          p.defaultSink = info && info->default_sink_name ? info->default_sink_name : "";
          if (r->mic) p.armMic();
          if (r->system) p.armSystem();
        },
        request);
    if (op) {
      pa_operation_unref(op);
      return;
    }
    delete request;
    if (armMic) dead(Channel::mic, "engine.start failed: " + error());
    if (armSystem)
      dead(Channel::system,
           "monitor stream failed (" + std::to_string(pa_context_errno(context)) + ")");
  }

  void armMic() {
    close(Channel::mic);
    // Taken before the early return, so that a lookup still under way from an earlier arming is
    // dropped even when there is no source now.
    Tag* t = tag(Channel::mic);
    if (defaultSource.empty()) return settled(Channel::mic, false, kNoInputStatus, kNoInputLog);
    pa_operation* op = pa_context_get_source_info_by_name(
        context, defaultSource.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
          auto* t = static_cast<Tag*>(userdata);
          Pulse& p = *t->pulse;
          // libpulse calls this once with the source and once more with a positive eol to end the
          // list; the second call carries nothing. A negative eol means the lookup failed.
          if (eol > 0 || !p.current(t)) return;
          // A monitor is the computer's own output, not a microphone.
          if (eol < 0 || !info || info->monitor_of_sink != PA_INVALID_INDEX)
            return p.settled(Channel::mic, false, kNoInputStatus, kNoInputLog);
          // Shows the device's own format, not the one recorded: a stereo device at 48 kHz reads
          // "48000Hz/2ch → 16kHz". The server converts to the mono format requested below.
          t->live = whole(info->sample_spec.rate) + "Hz/" +
                    std::to_string(info->sample_spec.channels) + "ch \u2192 16kHz";
          const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(kMicRate), 1};
          pa_buffer_attr attr{};
          attr.maxlength = static_cast<std::uint32_t>(-1);
          attr.fragsize = kMicFragmentBytes;
          p.open(t, "Lumo call microphone", format, p.defaultSource, &attr);
        },
        t);
    if (op) {
      pa_operation_unref(op);
    } else {
      settled(Channel::mic, false, kNoInputStatus, kNoInputLog);
    }
  }

  void armSystem() {
    close(Channel::system);
    Tag* t = tag(Channel::system);
    if (defaultSink.empty()) return dead(Channel::system, "no monitor of the default output");
    pa_operation* op = pa_context_get_sink_info_by_name(
        context, defaultSink.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
          auto* t = static_cast<Tag*>(userdata);
          Pulse& p = *t->pulse;
          if (eol > 0 || !p.current(t)) return;
          if (eol < 0 || !info || info->sample_spec.rate == 0)
            return p.dead(Channel::system, "could not read output sample rate");
          if (!info->monitor_source_name || !*info->monitor_source_name)
            return p.dead(Channel::system, "no monitor of the default output");
          // Unlike the microphone, the monitor is recorded at the output's own rate and channel
          // count. deliver() needs both numbers to mix down and label the samples, so they are set
          // before the stream opens.
          p.systemRate = info->sample_spec.rate;
          p.systemChannels = info->sample_spec.channels;
          t->live = whole(p.systemRate) + "Hz (them)";
          const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, info->sample_spec.rate,
                                      info->sample_spec.channels};
          const std::string name = "mx.tovel.lumo.call-tap." + text::toUpper(newUuid());
          {
            // Pulse itself is under the mainloop lock here, but tapName() reads the name under
            // statusMutex_ alone.
            std::lock_guard lock(p.self->statusMutex_);
            p.self->tapName_ = name;
          }
          p.open(t, name.c_str(), format, info->monitor_source_name, nullptr);
        },
        t);
    if (op) {
      pa_operation_unref(op);
    } else {
      dead(Channel::system, "could not read output sample rate");
    }
  }

  void open(Tag* t, const char* name, const pa_sample_spec& format, const std::string& device,
            const pa_buffer_attr* attr) {
    const Channel channel = t->channel;
    const auto failed = [&] {
      if (channel == Channel::mic) return dead(channel, "engine.start failed: " + error());
      dead(channel, "monitor stream failed (" + std::to_string(pa_context_errno(context)) + ")");
    };
    pa_stream* s = pa_stream_new(context, name, &format, nullptr);
    if (!s) return failed();
    // Stored before connecting, because the state callback ignores a stream that is not the one in
    // its channel's slot.
    stream(channel) = s;
    pa_stream_set_read_callback(
        s,
        [](pa_stream* stream, std::size_t, void* userdata) {
          auto* t = static_cast<Tag*>(userdata);
          // Needs no check for an older arming: close() removes this callback before the slot gets
          // another stream.
          t->pulse->self->deliver(t->channel, stream);
        },
        t);
    pa_stream_set_state_callback(
        s,
        [](pa_stream* stream, void* userdata) {
          auto* t = static_cast<Tag*>(userdata);
          Pulse& p = *t->pulse;
          if (!p.current(t) || stream != p.stream(t->channel)) return;
          const auto state = pa_stream_get_state(stream);
          if (state == PA_STREAM_READY) {
            if (t->channel == Channel::mic) {
              p.settled(Channel::mic, true, "live " + t->live,
                        "mic tap live \u2014 " + t->live + " mono");
            } else {
              p.settled(Channel::system, true, "live " + t->live,
                        "system-audio tap live \u2014 " + t->live);
            }
          } else if (state == PA_STREAM_FAILED) {
            if (t->channel == Channel::mic) {
              p.dead(Channel::mic, "engine.start failed: " + p.error());
            } else {
              p.dead(Channel::system,
                     "monitor stream failed (" + std::to_string(pa_context_errno(p.context)) + ")");
            }
          }
        },
        t);
    // Only the microphone passes buffer sizes. The flag asks the server to fit the device's
    // latency to them, so that fragments come at about the requested size.
    const auto flags = static_cast<pa_stream_flags_t>(attr ? PA_STREAM_ADJUST_LATENCY : 0);
    if (pa_stream_connect_record(s, device.c_str(), attr, flags) < 0) {
      // The callback is removed so that this failure is reported once, by failed(). The stream
      // stays in its slot until the next close().
      pa_stream_set_state_callback(s, nullptr, nullptr);
      failed();
    }
  }

  // A new default source re-arms the microphone, a new default sink the system tap, only
  // while someone listens.
  void onServerChange() {
    // A server event does not say what changed, so the defaults are fetched again and compared by
    // name; an event that leaves both names alone re-arms nothing.
    pa_operation* op = pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* userdata) {
          Pulse& p = *static_cast<Pulse*>(userdata);
          if (!info) return;
          const auto sink = p.self->sink_.load();
          if (!sink || !*sink) return;
          const std::string source = info->default_source_name ? info->default_source_name : "";
          const std::string output = info->default_sink_name ? info->default_sink_name : "";
          if (source != p.defaultSource) {
            // Stored before arming, since armMic() looks up whatever defaultSource holds. The sink
            // below follows the same order.
            p.defaultSource = source;
            p.self->log(
                "audio configuration changed (input device switch?) \u2014 re-arming mic tap");
            ++p.pending;
            p.armMic();
          }
          if (output != p.defaultSink) {
            p.defaultSink = output;
            p.self->log("default output changed \u2014 re-arming system-audio tap");
            ++p.pending;
            p.armSystem();
          }
        },
        this);
    if (op) pa_operation_unref(op);
  }
};

LiveAudioSource::LiveAudioSource(std::string server, std::function<void(const std::string&)> log)
    : server_(std::move(server)),
      log_(log ? std::move(log) : [](const std::string& line) { lumo::log("call", line); }) {}

LiveAudioSource::~LiveAudioSource() { stop(); }

bool LiveAudioSource::isLive() const {
  std::lock_guard lock(statusMutex_);
  return micActive_ || systemActive_;
}

std::string LiveAudioSource::captureStatusSummary() const {
  std::lock_guard lock(statusMutex_);
  return "mic: " + micStatus_ + "; tap: " + systemStatus_;
}

std::string LiveAudioSource::micStatus() const {
  std::lock_guard lock(statusMutex_);
  return micStatus_;
}

std::string LiveAudioSource::systemStatus() const {
  std::lock_guard lock(statusMutex_);
  return systemStatus_;
}

std::string LiveAudioSource::tapName() const {
  std::lock_guard lock(statusMutex_);
  return tapName_;
}

void LiveAudioSource::setStatus(Channel channel, bool active, const std::string& status) {
  // Called from libpulse's thread as well as from start(), while the getters may run on other
  // threads. The flag and its text change under one lock, so the summary does not mix two
  // outcomes.
  std::lock_guard lock(statusMutex_);
  (channel == Channel::mic ? micActive_ : systemActive_) = active;
  (channel == Channel::mic ? micStatus_ : systemStatus_) = status;
}

void LiveAudioSource::deliver(Channel channel, pa_stream* stream) {
  while (pa_stream_readable_size(stream) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    // No bytes means the buffer is empty, and then there is nothing to drop. A hole has a size but
    // no data, and must still be dropped below.
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    // The shared pointer is held for this fragment, so the handler stays alive during the call
    // even if stop() clears sink_ meanwhile.
    const auto sink = sink_.load();
    // A hole (no data) delivers nothing; neither does a stopped source.
    if (data && sink && *sink) {
      const auto* samples = static_cast<const float*>(data);
      if (channel == Channel::mic) {
        (*sink)(CallSegment::Speaker::me, std::span(samples, bytes / sizeof(float)), kMicRate);
      } else {
        // One interleaved buffer holding all the channels, as the stream was opened with the
        // output's channel count. If the mix gives nothing, this fragment is not delivered.
        const AudioBufferView view{pulse_->systemChannels, samples, bytes};
        if (auto mono = downmixToMono(std::span(&view, 1)))
          (*sink)(CallSegment::Speaker::them, *mono, pulse_->systemRate);
      }
    }
    // Peeking does not advance the stream; without the drop the loop would see the same fragment
    // again and never end.
    pa_stream_drop(stream);
  }
}

void LiveAudioSource::start(AudioBufferHandler onBuffer) {
  stop();
  // In place before any stream exists, so the first samples already find a handler.
  sink_.store(std::make_shared<AudioBufferHandler>(std::move(onBuffer)));
  // Without the sound server's thread nothing would ever answer the waits below.
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  if (!loop) return deadAtStart("the sound thread could not be made");
  pulse_ = std::make_unique<Pulse>(this);
  Pulse& p = *pulse_;
  p.loop = loop;
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Lumo");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "mx.tovel.lumo");
  p.context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(p.loop), "Lumo", props);
  pa_proplist_free(props);
  pa_context_set_state_callback(
      p.context, [](pa_context*, void* userdata) { static_cast<Pulse*>(userdata)->signal(); }, &p);
  // Taken before the thread starts, so no callback can run until the first wait below lets go of
  // the lock.
  pa_threaded_mainloop_lock(p.loop);
  if (pa_threaded_mainloop_start(p.loop) < 0) {
    pa_threaded_mainloop_unlock(p.loop);
    pa_context_unref(p.context);
    pa_threaded_mainloop_free(p.loop);
    pulse_.reset();
    return deadAtStart("the sound thread did not start");
  }
  // pa_threaded_mainloop_wait() has no time limit of its own. The timer sets the flag and signals,
  // which ends either wait below even if the server stays silent.
  p.timer = pa_context_rttime_new(
      p.context, pa_rtclock_now() + kSettleLimit,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
        auto& p = *static_cast<Pulse*>(userdata);
        p.timedOut = true;
        p.signal();
      },
      &p);
  const bool connecting = pa_context_connect(p.context, server_.empty() ? nullptr : server_.c_str(),
                                             PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  auto state = pa_context_get_state(p.context);
  // A wake-up says only that something happened, perhaps the timer, so the state is read again
  // each time. If connecting failed at once, there is nothing to wait for.
  while (connecting && !p.timedOut && state != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state)) {
    pa_threaded_mainloop_wait(p.loop);
    state = pa_context_get_state(p.context);
  }
  if (state != PA_CONTEXT_READY) {
    // A server that never answered has no error number: its reason is the bound.
    const std::string why = p.timedOut ? "timed out" : p.error();
    const std::string number =
        p.timedOut ? "timed out" : std::to_string(pa_context_errno(p.context));
    // pulse_ is left in place after a failed connection; the next stop(), be it from start() or
    // the destructor, takes it down.
    pa_threaded_mainloop_unlock(p.loop);
    deadAtStart(why, number);
    return;
  }
  // Subscribed before arming, so a default that changes while the channels open is noticed too.
  pa_context_set_subscribe_callback(
      p.context,
      [](pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* userdata) {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
          static_cast<Pulse*>(userdata)->onServerChange();
      },
      &p);
  if (pa_operation* op =
          pa_context_subscribe(p.context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
    pa_operation_unref(op);
  p.arm(true, true);
  // A channel that has not settled in time keeps its status; a late answer still lands.
  while (p.pending > 0 && !p.timedOut) pa_threaded_mainloop_wait(p.loop);
  pa_threaded_mainloop_unlock(p.loop);
}

// The microphone line shows the reason in words, the system line the error number in brackets.
// Without a number the words stand in for it, as in "monitor stream failed (the sound thread did
// not start)".
void LiveAudioSource::deadAtStart(const std::string& why, const std::string& number) {
  setStatus(Channel::mic, false, "DEAD \u2014 engine.start failed: " + why);
  log("MIC TAP DEAD \u2014 engine.start failed: " + why);
  const std::string reason = "monitor stream failed (" + (number.empty() ? why : number) + ")";
  setStatus(Channel::system, false, "DEAD \u2014 " + reason);
  log(reason + " \u2014 capturing your side only.");
}

// Must not be called from the audio handler: that runs on libpulse's thread, and stopping the loop
// waits for this very thread to end. The same holds for start(), which begins with a stop().
void LiveAudioSource::stop() {
  // Deliveries stop here: callbacks run under the mainloop lock, so once it is taken below
  // no callback is mid-delivery, and later ones find no sink.
  sink_.store(nullptr);
  if (pulse_) {
    Pulse& p = *pulse_;
    pa_threaded_mainloop_lock(p.loop);
    p.close(Channel::mic);
    p.close(Channel::system);
    if (p.timer) pa_threaded_mainloop_get_api(p.loop)->time_free(p.timer);
    pa_context_set_state_callback(p.context, nullptr, nullptr);
    pa_context_set_subscribe_callback(p.context, nullptr, nullptr);
    pa_context_disconnect(p.context);
    pa_context_unref(p.context);
    // Unlocked before stopping, because the thread needs the lock to finish its round; holding it
    // while waiting for the thread would block both.
    pa_threaded_mainloop_unlock(p.loop);
    pa_threaded_mainloop_stop(p.loop);
    pa_threaded_mainloop_free(p.loop);
    // Freed last, when no callback can run any more, since the callbacks point into Pulse and its
    // tags.
    pulse_.reset();
  }
  // Taken only after the mainloop lock is released: callbacks take the two in the order mainloop,
  // then status. The texts are kept, so the last status can still be read after a stop.
  std::lock_guard lock(statusMutex_);
  micActive_ = false;
  systemActive_ = false;
}

}  // namespace lumo
