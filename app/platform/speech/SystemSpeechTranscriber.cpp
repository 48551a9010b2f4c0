#include "app/platform/speech/SystemSpeechTranscriber.hpp"

#include <malloc.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/base/Text.hpp"

#ifndef LUMO_SPHINX_MODEL_DIR
#define LUMO_SPHINX_MODEL_DIR "/usr/share/pocketsphinx/model"
#endif

namespace lumo {

SystemSpeechTranscriber::SystemSpeechTranscriber(const std::string& locale, double sampleRate,
                                                 const std::string& modelDir,
                                                 std::chrono::milliseconds idleRelease)
    : sampleRate_(sampleRate), idleRelease_(idleRelease) {
  if (locale != "en-US" && locale != "en_US" && locale != "en") return;
  const std::string root =
      (modelDir.empty() ? std::string(LUMO_SPHINX_MODEL_DIR) : modelDir) + "/en-us";
  hmm_ = root + "/en-us";
  lm_ = root + "/en-us.lm.bin";
  dict_ = root + "/cmudict-en-us.dict";
}

SystemSpeechTranscriber::~SystemSpeechTranscriber() {
  {
    std::lock_guard lock(decoderMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (releaser_.joinable()) releaser_.join();
  if (decoder_) ps_free(decoder_);
  if (config_) cmd_ln_free_r(config_);
}

bool SystemSpeechTranscriber::loadLocked() {
  lastUse_ = std::chrono::steady_clock::now();
  if (decoder_) return true;
  if (hmm_.empty()) return false;
  config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm_.c_str(), "-lm", lm_.c_str(), "-dict",
                        dict_.c_str(), "-logfn", "/dev/null", static_cast<char*>(nullptr));
  if (config_) decoder_ = ps_init(config_);
  if (!decoder_) {
    if (config_) cmd_ln_free_r(config_);
    config_ = nullptr;
    return false;
  }
  // The previous releaser has finished: it exits once it has freed the model.
  if (releaser_.joinable()) releaser_.join();
  releaser_ = std::thread([this] { releaseWhenIdle(); });
  return true;
}

void SystemSpeechTranscriber::releaseWhenIdle() {
  std::unique_lock lock(decoderMutex_);
  while (!stopping_) {
    const auto due = lastUse_ + idleRelease_;
    if (std::chrono::steady_clock::now() >= due) {
      ps_free(decoder_);
      cmd_ln_free_r(config_);
      decoder_ = nullptr;
      config_ = nullptr;
      ::malloc_trim(0);  // hand the freed model back to the system
      return;
    }
    wake_.wait_until(lock, due);
  }
}

bool SystemSpeechTranscriber::hasRecognizer() {
  std::lock_guard lock(decoderMutex_);
  return loadLocked();
}

bool SystemSpeechTranscriber::modelLoaded() {
  std::lock_guard lock(decoderMutex_);
  return decoder_ != nullptr;
}

std::vector<std::int16_t> SystemSpeechTranscriber::toPcm16(std::span<const float> samples) {
  std::vector<std::int16_t> out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float x = samples[i];
    out[i] = std::isnan(x)
                 ? 0
                 : static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
  }
  return out;
}

std::vector<CallSegment> SystemSpeechTranscriber::transcribe(std::span<const float> samples,
                                                             CallSegment::Speaker channel,
                                                             double at) {
  if (hmm_.empty() || samples.empty()) return {};
  const auto pcm = toPcm16(samples);
  std::string text;
  {
    std::lock_guard lock(decoderMutex_);
    if (!loadLocked() || ps_start_utt(decoder_) < 0) return {};
    const bool fed = ps_process_raw(decoder_, pcm.data(), pcm.size(), FALSE, TRUE) >= 0;
    ps_end_utt(decoder_);
    if (!fed) return {};
    std::int32_t score = 0;
    const char* hyp = ps_get_hyp(decoder_, &score);
    if (hyp) text = hyp;
    lastUse_ = std::chrono::steady_clock::now();
  }
  if (text::trimWhitespace(text).empty()) return {};
  return {{channel, text, at, at + static_cast<double>(samples.size()) / sampleRate_}};
}

}  // namespace lumo
