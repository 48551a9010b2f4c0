// The capture path on the audio threads: the controller's buffer handler against the raw
// work it cannot avoid (scan, linear resample, RMS, copy into a reserved buffer), and the
// system channel's downmix against a plain average.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "bench/BenchPairs.hpp"
#include "kit/calls/AudioDownmix.hpp"
#include "kit/calls/CallCaptureController.hpp"
#include "kit/calls/FakeTranscriber.hpp"
#include "kit/calls/ManualAudioSource.hpp"

namespace {

using namespace lumo;
using Speaker = CallSegment::Speaker;

// Speech-like 48 kHz audio: 3 s of syllables, 1 s of quiet, repeating.
std::vector<float> conversation(std::size_t seconds) {
  // 60 seconds come to 2,880,000 samples, prepared before the timed loops.
  std::vector<float> out(seconds * 48000);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / 48000;
    const bool talking = std::fmod(t, 4.0) < 3.0;
    // A 180 Hz tone with a peak of 0.2, shaped by the positive half of a 4 Hz sine. Each quarter
    // second has 125 ms of sound and 125 ms of silence, which makes 12 syllables in the 3 s of
    // talk.
    out[i] = talking ? static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 180 * t) *
                                          std::max(0.0, std::sin(2 * std::numbers::pi * 4 * t)))
                     : 0.0f;
  }
  return out;
}

void BM_CaptureHandler(benchmark::State& state) {
  const std::size_t block = static_cast<std::size_t>(state.range(0));
  const auto audio = conversation(60);
  auto source = std::make_shared<ManualAudioSource>(48000);
  // Simulated time in seconds, which the controller reads through its clock callback. The callback
  // holds a reference, so t is declared before the controller and outlives it.
  double t = 0;
  CallCaptureConfig config;
  // Has to be set before the controller is made, because the config callback captures a copy.
  config.debugAudio = true;
  auto controller = CallCaptureController::make({
      .audioSource = source,
      .transcriber =
          std::make_shared<FakeTranscriber>(std::map<std::int64_t, std::string>{}, 16000),
      .vad = VADGate{0.003f, 160},
      .config = [config] { return config; },
      .log = [](const std::string&) {},
      .clock = [&t] { return t; },
      .nowISO = [] { return std::string("2026-07-10T09:00:00Z"); },
      .diagnostics = nullptr,
      .onCallFinished = [](CallSession) {},
  });
  controller->callStarted("us.zoom.xos", "zoom.us", {});
  std::size_t at = 0, buffers = 0;
  for (auto _ : state) {
    // Starts over when a whole block no longer fits. Blocks of 480 use the audio exactly, 6,000
    // times; blocks of 4,080 fit 705 times and leave the last 3,600 samples unused.
    if (at + block > audio.size()) at = 0;
    source->push(Speaker::them, std::span(audio.data() + at, block));
    at += block;
    // Moves the clock by the length of the block, 10 ms for 480 samples and 85 ms for 4,080, so
    // the controller sees audio arriving at its natural pace however fast the loop runs.
    t += static_cast<double>(block) / 48000;
    // The owner's tick empties the queue every few seconds of audio.
    if (++buffers % 300 == 0) {
      // The timer stops around the flush so that only the buffer handler is measured. 300 buffers
      // hold 3 s of audio at 480 samples and 25.5 s at 4,080.
      state.PauseTiming();
      controller->flush();
      state.ResumeTiming();
    }
  }
  // One item is one buffer, so the report shows buffers per second, as in the baseline.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  controller->callEnded();
}
BENCHMARK(BM_CaptureHandler)->Arg(480)->Arg(4080);

// What any handler must do per buffer: find signal, resample, measure, keep.
void BM_RawHandlerWork(benchmark::State& state) {
  const std::size_t block = static_cast<std::size_t>(state.range(0));
  const auto audio = conversation(60);
  std::vector<float> kept;
  // Room for 12 s at 16 kHz plus one block. Together with the clear further down, which keeps the
  // capacity, this means that the insert never allocates.
  kept.reserve(12 * 16000 + block);
  std::vector<float> resampled(block);
  std::size_t at = 0;
  for (auto _ : state) {
    if (at + block > audio.size()) at = 0;
    const float* in = audio.data() + at;
    at += block;
    bool signal = false;
    // Reads the whole block without stopping at the first signal, so the cost does not depend on
    // the audio.
    for (std::size_t i = 0; i < block; ++i) signal |= std::fabs(in[i]) > 0.0001f;
    const std::size_t n = block / 3;
    for (std::size_t i = 0; i < n; ++i) {
      // At a ratio of exactly 3 the position is a whole number: i = 2 gives p = 6 and j = 6. The
      // fraction is 0 and the result is in[6], yet the interpolation is still computed and paid
      // for.
      const double p = 3.0 * static_cast<double>(i);
      const auto j = static_cast<std::size_t>(p);
      const float a = in[j], b = j + 1 < block ? in[j + 1] : a;
      resampled[i] = a + (b - a) * static_cast<float>(p - static_cast<double>(j));
    }
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += resampled[i] * resampled[i];
    benchmark::DoNotOptimize(std::sqrt(sum / static_cast<float>(n)));
    if (kept.size() + n > kept.capacity()) kept.clear();
    kept.insert(kept.end(), resampled.begin(), resampled.begin() + static_cast<std::ptrdiff_t>(n));
    benchmark::DoNotOptimize(signal);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_RawHandlerWork)->Arg(480)->Arg(4080);

LUMO_BENCH_PAIR("capture handler, 10 ms blocks", "BM_CaptureHandler/480", "BM_RawHandlerWork/480");
LUMO_BENCH_PAIR("capture handler, 85 ms blocks", "BM_CaptureHandler/4080",
                "BM_RawHandlerWork/4080");

void BM_Downmix(benchmark::State& state) {
  const std::vector<float> stereo(2 * 4096, 0.25f);
  // The last field is a size in bytes: 8,192 floats make 32,768. The view only points at the
  // samples, so stereo must outlive it.
  const AudioBufferView view{2, stereo.data(), stereo.size() * sizeof(float)};
  for (auto _ : state) benchmark::DoNotOptimize(downmixToMono(std::span(&view, 1)));
}
BENCHMARK(BM_Downmix);

void BM_RawAverage(benchmark::State& state) {
  const std::vector<float> stereo(2 * 4096, 0.25f);
  for (auto _ : state) {
    // Allocated anew in each iteration, so the baseline also pays for an output buffer.
    std::vector<float> mono(4096);
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
    benchmark::DoNotOptimize(mono);
  }
}
BENCHMARK(BM_RawAverage);

LUMO_BENCH_PAIR("system-channel downmix", "BM_Downmix", "BM_RawAverage");

}  // namespace
