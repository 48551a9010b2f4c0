#pragma once
// The fallback recogniser for calls when no speech-model file is on disk: PocketSphinx with
// Debian's US-English model, on the device. One segment per utterance spanning all of it,
// with the recogniser's text as it came; no language detection, no hygiene, no dumps.
#include <memory>
#include <mutex>
#include <string>

#include "kit/calls/Transcriber.hpp"

struct ps_decoder_s;
struct cmd_ln_s;

namespace lumo {

class SystemSpeechTranscriber : public Transcriber {
 public:
  // "en-US", "en_US" and "en" have a recogniser; any other locale has none and every
  // utterance then gives nothing. `modelDir` overrides the installed model folder.
  explicit SystemSpeechTranscriber(const std::string& locale, double sampleRate = 16000,
                                   const std::string& modelDir = {});
  ~SystemSpeechTranscriber() override;
  SystemSpeechTranscriber(const SystemSpeechTranscriber&) = delete;
  SystemSpeechTranscriber& operator=(const SystemSpeechTranscriber&) = delete;

  bool hasRecognizer() const { return decoder_ != nullptr; }
  std::vector<CallSegment> transcribe(std::span<const float> samples, CallSegment::Speaker channel,
                                      double at) override;

  // Float samples as 16-bit: clamped, NaN as silence.
  static std::vector<std::int16_t> toPcm16(std::span<const float> samples);

 private:
  double sampleRate_;
  std::mutex decoderMutex_;  // one decoder, and flushes may overlap
  cmd_ln_s* config_ = nullptr;
  ps_decoder_s* decoder_ = nullptr;
};

}  // namespace lumo
