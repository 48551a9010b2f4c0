/*
 * Checks the assembler with the settings that CallCaptureController::makeAssembler gives it, then
 * the whole path from a scripted audio source through the controller to a finished session.
 * Results go out through the check callback. The expected figures follow from chunks of 4096
 * samples, 0.256 s at 16 kHz, and shift if those settings do. Conditions on an emitted utterance
 * first test that there is one, so that && skips the indexing when there is none.
 */
#include <cmath>
#include <numbers>

#include "kit/calls/CallCaptureController.hpp"
#include "kit/calls/CallSelftests.hpp"
#include "kit/calls/FakeAudioSource.hpp"

namespace lumo {

namespace {

using Speaker = CallSegment::Speaker;
constexpr std::size_t kChunk = 4096;
constexpr double kStep = 0.256;

std::vector<float> level(float v) { return std::vector<float>(kChunk, v); }
// A chunk that is loud only on average: 100 samples of 0.5 among 4096 give an RMS of sqrt(25 /
// 4096), about 0.078, well over the 0.003 gate, while just 2.4% of the samples are loud.
std::vector<float> clicks() {
  auto v = level(0);
  std::fill_n(v.begin(), 100, 0.5f);
  return v;
}

// Feeds chunks at 0, 0.256, …; keeps what comes out.
struct Run {
  UtteranceAssembler a = CallCaptureController::makeAssembler(VADGate{0.003f, 160});
  double t = 0;
  std::vector<UtteranceAssembler::Utterance> out;
  // Returns how many utterances these chunks completed, so 0 means the run is still open, was
  // dropped or never began. Time moves on after each chunk and carries over to the next call.
  std::size_t feed(Speaker c, const std::vector<float>& chunk, int times = 1) {
    const auto before = out.size();
    for (int i = 0; i < times; ++i, t += kStep)
      if (auto u = a.feed(c, chunk, 16000, t)) out.push_back(std::move(*u));
    return out.size() - before;
  }
};

// Notes each utterance it is handed and answers "utt-<n>".
struct Recording : Transcriber {
  std::vector<std::size_t> sizes;
  std::vector<Speaker> channels;
  std::vector<CallSegment> transcribe(std::span<const float> s, Speaker c, double at) override {
    sizes.push_back(s.size());
    channels.push_back(c);
    return {{c, "utt-" + std::to_string(sizes.size()), at, at + s.size() / 16000.0}};
  }
};

}  // namespace

void runUtteranceAssemblerSelftest(const SelftestCheck& check) {
  {
    Run r;
    const bool waits = r.feed(Speaker::them, level(0.3f), 4) == 0;
    // Three silent chunks last 0.768 s, just under the limit; the fourth brings 1.024 s.
    const bool breath = r.feed(Speaker::them, level(0), 3) == 0;
    const bool closes = r.feed(Speaker::them, level(0)) == 1;
    check("utter/gap: an open run waits for silence, a breath does not close it", waits && breath);
    check("utter/gap: 0.8 s of silence closes the run at its first sample",
          closes && r.out[0].at == 0 && r.out[0].channel == Speaker::them);
    // Four chunks hold 16384 samples. The silence that closed the run is not among them, so the
    // zeros from index 16384 on are 1216 samples of padding.
    check("utter/floor: a short run is padded with trailing zeros to 17,600",
          closes && r.out[0].samples.size() == 17600 && r.out[0].samples[16383] == 0.3f &&
              r.out[0].samples[16384] == 0);
    check("utter/gap: silence without a run emits nothing",
          r.feed(Speaker::them, level(0), 5) == 0);
    Run eight;
    eight.feed(Speaker::me, level(0.3f), 8);
    check("utter/floor: a long enough run is not padded",
          eight.feed(Speaker::me, level(0), 4) == 1 && eight.out[0].samples.size() == 32768);
  }
  {
    Run r;
    // 46 chunks last 11.776 s and the 47th makes 12.032 s: the cut comes with the first chunk to
    // reach the ceiling, and that chunk stays whole.
    const bool before = r.feed(Speaker::them, level(0.3f), 46) == 0;
    const bool cut = r.feed(Speaker::them, level(0.3f)) == 1;
    check("utter/roll: the 47th chunk cuts a 12.032 s run",
          before && cut && r.out[0].samples.size() == 192512 && r.out[0].at == 0);
    // Thirteen chunks are too few for another cut, so only drain can bring them out.
    r.feed(Speaker::them, level(0.3f), 13);
    const auto rest = r.a.drain();
    check("utter/roll: the speech after the cut is a fresh run",
          rest.size() == 1 && std::fabs(rest[0].at - 12.032) < 1e-9);
  }
  {
    auto a = CallCaptureController::makeAssembler(VADGate{0.003f, 160});
    a.feed(Speaker::them, level(0.3f), 16000, 0);
    a.feed(Speaker::me, level(0.3f), 16000, 0.1);
    std::optional<UtteranceAssembler::Utterance> me;
    // The times given with silent chunks do not affect the result; what closes the run is their
    // summed length.
    for (int i = 0; i < 4 && !me; ++i) me = a.feed(Speaker::me, level(0), 16000, 0.4 + i * kStep);
    check("utter/channel: each channel closes on its own",
          me && me->channel == Speaker::me && me->at == 0.1);
  }
  {
    std::vector<float> sine(48000);
    for (std::size_t i = 0; i < sine.size(); ++i)
      sine[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
    const auto out = UtteranceAssembler::resampleTo16k(sine, 48000);
    int rising = 0;
    // Counts upward zero crossings, one per cycle, so one second of a 440 Hz tone gives about 440.
    // The expected level is 0.5 / sqrt(2), about 0.354.
    for (std::size_t i = 1; i < out.size(); ++i) rising += out[i - 1] < 0 && out[i] >= 0;
    check("utter/resample: 48 kHz comes out a third as long", out.size() == 16000);
    check("utter/resample: the pitch and the level survive",
          std::abs(rising - 440) <= 2 && std::fabs(VADGate::rms(out) - 0.354f) < 0.005f);
    const std::vector<float> ramp = {0, 1, 2, 3};
    check("utter/resample: 16 kHz is unchanged",
          UtteranceAssembler::resampleTo16k(ramp, 16000) == ramp);
  }
  {
    auto a = CallCaptureController::makeAssembler(VADGate{0.003f, 160});
    // me is fed first but dated later, so feeding order and time order differ.
    a.feed(Speaker::me, level(0.3f), 16000, 2.0);
    a.feed(Speaker::them, level(0.3f), 16000, 1.0);
    const auto drained = a.drain();
    check("utter/drain: open runs come out earliest first, padded",
          drained.size() == 2 && drained[0].channel == Speaker::them &&
              drained[1].channel == Speaker::me && drained[0].samples.size() == 17600);
    check("utter/drain: a second drain is empty", a.drain().empty());
  }
  {
    check("utter/voiced: a click chunk passes the chunk gate",
          std::fabs(VADGate::rms(clicks()) - 0.078f) < 0.001f);
    check("utter/voiced: but few of its samples are loud",
          std::fabs(UtteranceAssembler::voicedFraction(clicks(), 0.01f) - 100.0f / 4096) < 1e-6f);
    Run r;
    r.feed(Speaker::them, clicks(), 4);
    check("utter/voiced: a click-only run is discarded", r.feed(Speaker::them, level(0), 4) == 0);
    Run soft;
    // 0.006 is twice the gate's threshold, and close measures samples against that same threshold,
    // so all of them count as loud.
    soft.feed(Speaker::me, level(0.006f), 5);
    check("utter/voiced: soft speech is kept", soft.feed(Speaker::me, level(0), 4) == 1);
  }
  {
    Run r;
    // The run opens at 0.512 s with 4800 samples of pre-roll: 704 from the first quiet chunk and
    // the whole second one. That dates it 0.212 s and makes 4800 + 5 * 4096 = 25280 samples.
    r.feed(Speaker::me, level(0.001f));
    r.feed(Speaker::me, level(0.002f));
    r.feed(Speaker::me, level(0.3f), 5);
    const bool one = r.feed(Speaker::me, level(0), 4) == 1;
    check("utter/preroll: the last 0.3 s of quiet lead-in goes in front",
          one && r.out[0].samples.size() == 25280 && std::fabs(r.out[0].at - 0.212) < 1e-9 &&
              r.out[0].samples[703] == 0.001f && r.out[0].samples[704] == 0.002f);
    Run clicked;
    clicked.feed(Speaker::me, level(0.002f), 2);
    clicked.feed(Speaker::me, clicks(), 4);
    check("utter/preroll: pre-roll never rescues a click run",
          clicked.feed(Speaker::me, level(0), 4) == 0);
  }
  {
    FakeAudioSource::Script script;
    for (int i = 0; i < 8; ++i) script.emplace_back(Speaker::them, level(0.3f));
    for (int i = 0; i < 4; ++i) script.emplace_back(Speaker::them, level(0));
    for (int i = 0; i < 5; ++i) script.emplace_back(Speaker::me, level(0.3f));
    auto source = std::make_shared<FakeAudioSource>(script, 16000);
    auto recording = std::make_shared<Recording>();
    // The clock below advances t by one chunk length each time it is read. t and sessions come
    // before the controller because its callbacks hold references to them.
    double t = 0;
    std::vector<CallSession> sessions;
    auto controller = CallCaptureController::make({
        .audioSource = source,
        .transcriber = recording,
        .vad = VADGate{0.003f, 160},
        .config =
            [] {
              return CallCaptureConfig{.enabled = true,
                                       .allowedBundleIDs = {},
                                       .languages = {"en"},
                                       .model = "small",
                                       .debugAudio = false};
            },
        .log = [](const std::string&) {},
        .clock = [&t] { return t += kStep; },
        .nowISO = [] { return std::string("2026-07-10T09:00:00Z"); },
        .diagnostics = nullptr,
        .onCallFinished = [&](CallSession s) { sessions.push_back(std::move(s)); },
    });
    controller->callStarted("us.zoom.xos", "zoom.us", {});
    controller->flush();
    check("utter/controller: the first flush transcribes one utterance, on them",
          recording->sizes.size() == 1 && recording->channels[0] == Speaker::them);
    // The script stops with me still speaking, so those five chunks wait in an open run until the
    // call ends.
    controller->callEnded();
    check("utter/controller: the end drains me's open run",
          recording->sizes.size() == 2 && recording->channels[1] == Speaker::me);
    bool floors = true;
    for (auto n : recording->sizes) floors = floors && n >= 17600 && n != kChunk;
    check("utter/controller: no fragment under the floor reaches the recogniser", floors);
    check("utter/controller: the session holds them then me",
          sessions.size() == 1 && sessions[0].transcript.segments.size() == 2 &&
              sessions[0].transcript.segments[0].speaker == Speaker::them &&
              sessions[0].transcript.segments[1].speaker == Speaker::me);
  }
}

}  // namespace lumo
