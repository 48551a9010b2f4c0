#include "kit/base/Defaults.hpp"
#include "kit/calls/CallCaptureController.hpp"
#include "kit/calls/CallSelftests.hpp"
#include "kit/calls/FakeAudioSource.hpp"
#include "kit/calls/FakeTranscriber.hpp"
#include "kit/calls/ManualAudioSource.hpp"

namespace lumo {

namespace {

using Speaker = CallSegment::Speaker;
using Decision = CallDetection::Decision;

struct Rig {
  std::shared_ptr<AudioSource> source;
  CallCaptureConfig config;
  double t = 0;
  std::vector<CallSession> sessions;
  std::shared_ptr<CallCaptureController> controller;
  explicit Rig(std::shared_ptr<AudioSource> s, CallCaptureConfig c = {})
      : source(std::move(s)), config(std::move(c)) {
    config.debugAudio = false;
    controller = CallCaptureController::make({
        .audioSource = source,
        .transcriber = std::make_shared<FakeTranscriber>(
            std::map<std::int64_t, std::string>{{1, "their line"}, {2, "my line"}}, 16000),
        .vad = VADGate{0.003f, 160},
        .config = [this] { return config; },
        .log = [](const std::string&) {},
        .clock = [this] { return t += 1; },
        .nowISO = [] { return std::string("2026-07-10T09:00:00Z"); },
        .diagnostics = nullptr,
        .onCallFinished = [this](CallSession s) { sessions.push_back(std::move(s)); },
    });
  }
};

std::shared_ptr<FakeAudioSource> scripted() {
  return std::make_shared<FakeAudioSource>(
      FakeAudioSource::Script{{Speaker::them, FakeAudioSource::voiced(1, 0.4f, 1600)},
                              {Speaker::them, FakeAudioSource::silence(1600)},
                              {Speaker::me, FakeAudioSource::voiced(2, 0.4f, 1600)}},
      16000);
}

}  // namespace

void runCallCaptureSelftest(const SelftestCheck& check) {
  const VADGate gate{0.003f, 160};
  check("callcap/vad: silence is not transcribed",
        !gate.shouldTranscribe(std::vector<float>(1600)));
  check("callcap/vad: a voiced buffer is transcribed",
        gate.shouldTranscribe(FakeAudioSource::voiced(1, 0.4f, 1600)));
  check("callcap/vad: two loud samples are too short",
        !gate.shouldTranscribe(std::vector<float>{0.9f, 0.9f}));
  check("callcap/vad: the threshold is inclusive of level, not of clicks",
        !VADGate{0.5f, 160}.shouldTranscribe(FakeAudioSource::voiced(1, 0.1f, 1600)));

  {
    Rig rig(scripted());
    rig.controller->callStarted("us.zoom.xos", "zoom.us", {"Ana"});
    const bool capturing = rig.controller->isCapturing();
    rig.controller->callEnded();
    const bool one = rig.sessions.size() == 1;
    check("callcap/lifecycle: an allowed start captures", capturing);
    check("callcap/lifecycle: the end emits exactly one session and goes idle",
          one && !rig.controller->isCapturing());
    const auto& segs = one ? rig.sessions[0].transcript.segments : std::vector<CallSegment>{};
    check("callcap/lifecycle: two segments, the silent buffer gave none", segs.size() == 2);
    bool sides = segs.size() == 2;
    for (const auto& s : segs)
      sides = sides && ((s.text == "their line" && s.speaker == Speaker::them) ||
                        (s.text == "my line" && s.speaker == Speaker::me));
    check("callcap/lifecycle: each line on its own side", sides);
    const auto block = one ? rig.sessions[0].transcript.attributedBlock() : "";
    check("callcap/lifecycle: the block says you: and them:",
          block.find("you: my line") != std::string::npos &&
              block.find("them: their line") != std::string::npos);
    check("callcap/lifecycle: the session carries the app and participants",
          one && rig.sessions[0].appBundleID == "us.zoom.xos" &&
              rig.sessions[0].participants == std::vector<std::string>{"Ana"});
  }
  {
    CallCaptureConfig off;
    off.enabled = false;
    Rig rig(scripted(), off);
    rig.controller->callStarted("us.zoom.xos", "zoom.us", {});
    rig.controller->callEnded();
    check("callcap/config: capture off leaves the controller idle and emits nothing",
          !rig.controller->isCapturing() && rig.sessions.empty());
    CallCaptureConfig teams;
    teams.allowedBundleIDs = {"com.microsoft.teams2"};
    Rig other(scripted(), teams);
    other.controller->callStarted("us.zoom.xos", "zoom.us", {});
    check("callcap/config: an allow list without the app refuses it",
          !other.controller->isCapturing());
    InMemoryDefaults empty;
    const auto config = CallCaptureConfig::fromDefaults(empty);
    check("callcap/config: empty defaults are enabled, every app, en/es, small, dumps off",
          config.enabled && config.allowedBundleIDs.empty() &&
              config.languages == std::vector<std::string>{"en", "es"} && config.model == "small" &&
              !config.debugAudio);
  }
  {
    Rig rig(scripted());
    rig.controller->callStarted("us.zoom.xos", "zoom.us", {});
    const auto started = rig.controller->startedAt();
    rig.controller->callStarted("com.google.Chrome", "Chrome", {});
    check("callcap/lifecycle: a second start while open changes nothing",
          rig.controller->startedAt() == started);
    rig.controller->callEnded();
    check("callcap/lifecycle: still one session", rig.sessions.size() == 1);
  }

  {
    CallDetectorDebounce d(2, 2);
    const CallDetectorInputs live{true, true, "us.zoom.xos"}, idle{false, false, std::nullopt};
    const bool first = d.step(live) == Decision(CallDetection::None{});
    const bool second = d.step(live) == Decision(CallDetection::CallStarted{"us.zoom.xos"});
    const bool third = d.step(live) == Decision(CallDetection::None{});
    check("callcap/debounce: the second live poll starts the call, once", first && second && third);
    const bool idle1 = d.step(idle) == Decision(CallDetection::None{});
    check("callcap/debounce: the second idle poll ends it",
          idle1 && d.step(idle) == Decision(CallDetection::CallEnded{}));
    CallDetectorDebounce broken(3, 3);
    bool none = true;
    for (const auto& poll : {live, live, idle, live})
      none = none && broken.step(poll) == Decision(CallDetection::None{});
    check("callcap/debounce: an idle poll resets the streak", none && !broken.inCall());
    CallDetectorDebounce eager(0, 0);
    check("callcap/debounce: a streak below 1 behaves as 1",
          eager.step(live) == Decision(CallDetection::CallStarted{"us.zoom.xos"}));
  }
  {
    const std::optional<std::string> zoom = "us.zoom.xos";
    check("call/detect: front + input + id starts",
          CallDetection::decide(true, true, zoom, false) ==
              Decision(CallDetection::CallStarted{"us.zoom.xos"}));
    check(
        "call/detect: a focus switch keeps the call",
        CallDetection::decide(false, true, std::nullopt, true) == Decision(CallDetection::None{}));
    check("call/detect: a released input ends it",
          CallDetection::decide(false, false, std::nullopt, true) ==
              Decision(CallDetection::CallEnded{}));
    check(
        "call/detect: no bundle id, no call",
        CallDetection::decide(true, true, std::nullopt, false) == Decision(CallDetection::None{}));
  }
  {
    CallDetectorDebounce d(2, 3);
    const CallDetectorInputs live{true, true, "us.zoom.xos"}, elsewhere{false, true, std::nullopt},
        released{false, false, std::nullopt};
    d.step(live);
    d.step(live);
    bool kept = true;
    for (int i = 0; i < 5; ++i) kept = kept && d.step(elsewhere) == Decision(CallDetection::None{});
    check("callcap/survive: talking in another window keeps the call", kept && d.inCall());
    d.step(released);
    d.step(released);
    d.step(elsewhere);
    check("callcap/survive: a short microphone drop keeps the call", d.inCall());
  }
  check(
      "callcap/roster: zoom is native and conferencing",
      ConferencingApps::isNative("us.zoom.xos") && ConferencingApps::isConferencing("us.zoom.xos"));
  check("callcap/roster: Chrome is conferencing, not native",
        ConferencingApps::isConferencing("com.google.Chrome") &&
            !ConferencingApps::isNative("com.google.Chrome"));
  check("callcap/roster: TextEdit and nothing are neither",
        !ConferencingApps::isConferencing("com.apple.TextEdit") &&
            !ConferencingApps::isConferencing(std::nullopt));

  {
    auto source = std::make_shared<ManualAudioSource>(16000);
    Rig rig(source);
    rig.controller->callStarted("us.zoom.xos", "zoom.us", {});
    rig.controller->pause();
    rig.controller->pause();
    check("callcap/pause: pausing stops the source once and keeps the call open",
          source->stopCount() == 1 && !source->tapsOpen() && rig.controller->isCapturing() &&
              rig.controller->isPaused());
    check("callcap/pause: audio while paused is not delivered",
          !source->push(Speaker::me, FakeAudioSource::voiced(2, 0.4f, 1600)));
    const bool resumed = rig.controller->resume();
    rig.controller->resume();
    check("callcap/pause: resume re-opens the taps once",
          resumed && source->startCount() == 2 && !rig.controller->isPaused());
    rig.controller->pause();
    source->failNextStart = true;
    check("callcap/pause: a failed resume stays paused",
          !rig.controller->resume() && rig.controller->isPaused() && !source->tapsOpen());
    rig.controller->callEnded();
    check("callcap/pause: ending while paused still yields a session", rig.sessions.size() == 1);
    check("callcap/pause: idle is healthy",
          rig.controller->captureHealth(CaptureHealthMonitor{0}).isHealthy());
  }
}

}  // namespace lumo
