#pragma once
// The fallback recogniser for calls when no speech-model file is on disk: PocketSphinx with
// Debian's US-English model, on the device. One segment per utterance spanning all of it,
// with the recogniser's text as it came; no language detection, no hygiene, no dumps.
// The model (tens of megabytes with its dictionary) is loaded at the first utterance and
// freed after an idle spell, so an armed app holds none of it between calls.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/calls/Transcriber.hpp"

struct ps_decoder_s;
struct cmd_ln_s;

namespace lumo {

class SystemSpeechTranscriber : public Transcriber {
 public:
  // "en-US", "en_US" and "en" have a recogniser; any other locale has none and every
  // utterance then gives nothing. `modelDir` overrides the installed model folder.
  explicit SystemSpeechTranscriber(const std::string& locale, double sampleRate = 16000,
                                   const std::string& modelDir = {},
                                   std::chrono::milliseconds idleRelease = std::chrono::minutes(1));
  ~SystemSpeechTranscriber() override;
  SystemSpeechTranscriber(const SystemSpeechTranscriber&) = delete;
  SystemSpeechTranscriber& operator=(const SystemSpeechTranscriber&) = delete;

  // Loads the model when it is not loaded (false when it cannot be).
  bool hasRecognizer();
  // Whether the model is in memory now.
  bool modelLoaded();
  std::vector<CallSegment> transcribe(std::span<const float> samples, CallSegment::Speaker channel,
                                      double at) override;

  // Float samples as 16-bit: clamped, NaN as silence.
  static std::vector<std::int16_t> toPcm16(std::span<const float> samples);

 private:
  bool loadLocked();  // decoderMutex_ held
  void releaseWhenIdle();

  double sampleRate_;
  std::string hmm_, lm_, dict_;  // empty: no recogniser for the locale
  std::chrono::milliseconds idleRelease_;
  std::mutex decoderMutex_;  // one decoder, and flushes may overlap
  std::condition_variable wake_;
  std::chrono::steady_clock::time_point lastUse_;
  bool stopping_ = false;
  cmd_ln_s* config_ = nullptr;
  ps_decoder_s* decoder_ = nullptr;
  std::thread releaser_;  // runs while a model is loaded
};

}  // namespace lumo
