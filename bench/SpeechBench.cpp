// The fallback recogniser: one utterance through SystemSpeechTranscriber beside the same
// audio fed straight to PocketSphinx (ps_start_utt, ps_process_raw, ps_end_utt, ps_get_hyp).
#include <benchmark/benchmark.h>
#include <pocketsphinx.h>

#include <cstdlib>
#include <filesystem>

#include "app/platform/speech/SystemSpeechTranscriber.hpp"
#include "bench/BenchPairs.hpp"
#include "kit/base/Files.hpp"
#include "kit/calls/CallAudioDiagnostics.hpp"

namespace {

using namespace lumo;

// A spoken sentence (flite, 16 kHz), made once.
const std::vector<float>& sentence() {
  static const std::vector<float> samples = [] {
    const auto wav = std::filesystem::temp_directory_path() / "lumo-speech-bench.wav";
    const std::string command =
        "flite -voice slt -t \"please send the budget report before "
        "friday\" -o " +
        wav.string();
    if (std::system(command.c_str()) != 0) return std::vector<float>{};
    auto read = CallAudioDiagnostics::wavSamples(readFile(wav).value_or(""));
    std::filesystem::remove(wav);
    return read ? read->samples : std::vector<float>{};
  }();
  return samples;
}

void BM_PocketSphinxTranscriber(benchmark::State& state) {
  SystemSpeechTranscriber transcriber("en-US");
  const auto& audio = sentence();
  for (auto _ : state)
    benchmark::DoNotOptimize(transcriber.transcribe(audio, CallSegment::Speaker::them, 0));
}
BENCHMARK(BM_PocketSphinxTranscriber)->Unit(benchmark::kMillisecond);

void BM_RawPocketSphinx(benchmark::State& state) {
  const std::string root = "/usr/share/pocketsphinx/model/en-us";
  cmd_ln_t* config =
      cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (root + "/en-us").c_str(), "-lm",
                  (root + "/en-us.lm.bin").c_str(), "-dict", (root + "/cmudict-en-us.dict").c_str(),
                  "-logfn", "/dev/null", static_cast<char*>(nullptr));
  ps_decoder_t* decoder = ps_init(config);
  const auto pcm = SystemSpeechTranscriber::toPcm16(sentence());
  for (auto _ : state) {
    ps_start_utt(decoder);
    ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, TRUE);
    ps_end_utt(decoder);
    std::int32_t score = 0;
    benchmark::DoNotOptimize(ps_get_hyp(decoder, &score));
  }
  ps_free(decoder);
  cmd_ln_free_r(config);
}
BENCHMARK(BM_RawPocketSphinx)->Unit(benchmark::kMillisecond);

LUMO_BENCH_PAIR("PocketSphinx utterance", "BM_PocketSphinxTranscriber", "BM_RawPocketSphinx");

}  // namespace
