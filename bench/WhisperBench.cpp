// The whisper transcriber beside the same decode made straight through the lumo_whisper_*
// wrapper, on a random-weight model of the tiny shape (generated here; it recognises nothing
// but costs what a real tiny model costs). 1.1 s with beam 1, 5 s with beam 5.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "app/platform/speech/whisper/CWhisper.h"
#include "app/platform/speech/whisper/CWhisperEngine.hpp"
#include "bench/BenchPairs.hpp"
#include "kit/calls/WhisperTranscriber.hpp"

namespace {

using namespace lumo;

const std::string& model() {
  static const std::string path = [] {
    const auto file = std::filesystem::temp_directory_path() / "lumo-whisper-bench-tiny.bin";
    if (!std::filesystem::exists(file)) {
      const char* source = std::getenv("LUMO_SOURCE_DIR");
      const std::string command =
          (std::filesystem::path(source ? source : ".") / "scripts" / "make-whisper-test-model")
              .string() +
          " --shape tiny " + file.string();
      if (std::system(command.c_str()) != 0) return std::string();
    }
    return file.string();
  }();
  return path;
}

std::vector<float> speechLike(double seconds) {
  std::vector<float> s(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / 16000;
    s[i] = static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 180 * t) *
                              std::max(0.0, std::sin(2 * std::numbers::pi * 3 * t)));
  }
  return s;
}

void BM_WhisperTranscriber(benchmark::State& state) {
  if (!whisperLibraryReady() || model().empty()) return state.SkipWithError("no speech library");
  const auto audio = speechLike(static_cast<double>(state.range(0)) / 10);
  WhisperTranscriber transcriber(std::make_shared<CWhisperEngine>(), model(), {"en"},
                                 static_cast<int>(state.range(1)));
  transcriber.transcribe(audio, CallSegment::Speaker::them, 0);  // warm: the model is loaded
  for (auto _ : state)
    benchmark::DoNotOptimize(transcriber.transcribe(audio, CallSegment::Speaker::them, 0));
}

void BM_RawWhisper(benchmark::State& state) {
  if (!whisperLibraryReady() || model().empty()) return state.SkipWithError("no speech library");
  const auto audio = speechLike(static_cast<double>(state.range(0)) / 10);
  lumo_whisper_context* ctx = lumo_whisper_init(model().c_str());
  for (auto _ : state) {
    lumo_whisper_full(ctx, audio.data(), static_cast<int32_t>(audio.size()), "en", 0,
                      static_cast<int>(state.range(1)));
    for (int i = 0; i < lumo_whisper_n_segments(ctx); ++i)
      benchmark::DoNotOptimize(lumo_whisper_segment_text(ctx, i));
  }
  lumo_whisper_free(ctx);
}

// Arguments: length in tenths of a second, beam. A random model never ends a segment, so
// every decode runs to the token limit (seconds of CPU whatever the length): one decode per
// case, and the two cases that differ in kind, keep the whole bench run within minutes.
#define LUMO_WHISPER_ARGS \
  ->Args({11, 1})->Args({50, 5})->Iterations(1)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_WhisperTranscriber) LUMO_WHISPER_ARGS;
BENCHMARK(BM_RawWhisper) LUMO_WHISPER_ARGS;

LUMO_BENCH_PAIR("whisper 1.1 s, beam 1", "BM_WhisperTranscriber/11/1/iterations:1",
                "BM_RawWhisper/11/1/iterations:1");
LUMO_BENCH_PAIR("whisper 5 s, beam 5", "BM_WhisperTranscriber/50/5/iterations:1",
                "BM_RawWhisper/50/5/iterations:1");

}  // namespace
