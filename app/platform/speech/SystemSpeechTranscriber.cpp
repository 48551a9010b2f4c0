/*
 * Turns one utterance of float samples into at most one text segment with PocketSphinx, keeping
 * the model in memory only while utterances keep coming. Both transcribe and hasRecognizer go
 * through loadLocked, which builds the config and decoder on demand and starts a thread running
 * releaseWhenIdle. That thread frees both once lastUse_ is idleRelease_ old. The mutex
 * decoderMutex_ covers loading, decoding and idle release, so a decoder is not freed in the middle
 * of an utterance.
 */
#include "app/platform/speech/SystemSpeechTranscriber.hpp"

#include <malloc.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/base/SharedLibrary.hpp"
#include "kit/base/Text.hpp"

#ifndef LUMO_SPHINX_MODEL_DIR
#define LUMO_SPHINX_MODEL_DIR "/usr/share/pocketsphinx/model"
#endif

namespace lumo {
namespace {

// PocketSphinx, with the numeric libraries it pulls in, is opened by the first call that
// needs a recogniser rather than at launch; its functions are resolved by name, and it
// stays open once opened.
struct Sphinx {
  decltype(&cmd_ln_init) init = nullptr;
  decltype(&cmd_ln_free_r) freeConfig = nullptr;
  decltype(&ps_args) args = nullptr;
  decltype(&ps_init) decoder = nullptr;
  decltype(&ps_free) freeDecoder = nullptr;
  decltype(&ps_start_utt) startUtterance = nullptr;
  decltype(&ps_process_raw) processRaw = nullptr;
  decltype(&ps_end_utt) endUtterance = nullptr;
  decltype(&ps_get_hyp) hypothesis = nullptr;
};

Sphinx openSphinx() {
  Sphinx s;
  // libpocketsphinx brings libsphinxbase, where the command-line functions live.
  const SharedLibrary pocketsphinx("libpocketsphinx.so.3");
  const bool all = pocketsphinx.resolve({
      {"cmd_ln_init", s.init},
      {"cmd_ln_free_r", s.freeConfig},
      {"ps_args", s.args},
      {"ps_init", s.decoder},
      {"ps_free", s.freeDecoder},
      {"ps_start_utt", s.startUtterance},
      {"ps_process_raw", s.processRaw},
      {"ps_end_utt", s.endUtterance},
      {"ps_get_hyp", s.hypothesis},
  });
  // A partial set is dropped, so a null test on init alone tells callers whether the whole set is
  // usable.
  return all ? s : Sphinx{};
}

// The opened library; every function null when it could not be opened.
const Sphinx& sphinx() {
  // Initialised by whichever thread comes first while others wait; a failed open is kept as well
  // and is not tried again.
  static const Sphinx s = openSphinx();
  return s;
}

}  // namespace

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
    // Setting the flag under the mutex keeps the wakeup from falling between the releaser's test
    // of stopping_ and its wait.
    std::lock_guard lock(decoderMutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without the lock, because the releaser has to retake the mutex to leave its wait.
  if (releaser_.joinable()) releaser_.join();
  if (decoder_) sphinx().freeDecoder(decoder_);
  if (config_) sphinx().freeConfig(config_);
}

bool SystemSpeechTranscriber::loadLocked() {
  // Stamped before the early return, so merely asking for the recogniser also postpones its
  // release.
  lastUse_ = std::chrono::steady_clock::now();
  if (decoder_) return true;
  if (hmm_.empty()) return false;
  const Sphinx& s = sphinx();
  if (s.init == nullptr) return false;
  // The variadic list ends at a null pointer; the cast matters because a bare NULL may be passed
  // as an integer.
  config_ = s.init(nullptr, s.args(), TRUE, "-hmm", hmm_.c_str(), "-lm", lm_.c_str(), "-dict",
                   dict_.c_str(), "-logfn", "/dev/null", static_cast<char*>(nullptr));
  if (config_) decoder_ = s.decoder(config_);
  if (!decoder_) {
    if (config_) s.freeConfig(config_);
    config_ = nullptr;
    return false;
  }
  // The previous releaser has finished: it exits once it has freed the model.
  if (releaser_.joinable()) releaser_.join();
  // The new thread waits for decoderMutex_, which the caller still holds. Assigning over a
  // joinable thread would terminate the process, hence the join first.
  releaser_ = std::thread([this] { releaseWhenIdle(); });
  return true;
}

void SystemSpeechTranscriber::releaseWhenIdle() {
  std::unique_lock lock(decoderMutex_);
  while (!stopping_) {
    // Recomputed on each pass, since an utterance may have moved lastUse_ during the wait: with a
    // one-minute spell, a use at second 50 moves the release to second 110.
    const auto due = lastUse_ + idleRelease_;
    if (std::chrono::steady_clock::now() >= due) {
      sphinx().freeDecoder(decoder_);
      sphinx().freeConfig(config_);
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
    // NaN is tested first because clamp lets it through. Scaling by 32767 keeps both ends in
    // range, and halves round away from zero: 0.5 gives 16383.5, so 16384.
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
    const Sphinx& s = sphinx();
    if (!loadLocked() || s.startUtterance(decoder_) < 0) return {};
    const bool fed = s.processRaw(decoder_, pcm.data(), pcm.size(), FALSE, TRUE) >= 0;
    // Ended even when feeding failed, so the decoder can start another utterance.
    s.endUtterance(decoder_);
    if (!fed) return {};
    std::int32_t score = 0;
    const char* hyp = s.hypothesis(decoder_, &score);
    // Copied under the lock: the characters belong to the decoder, which the releaser may free
    // later.
    if (hyp) text = hyp;
    // Stamped again so that the idle spell counts from the end of decoding.
    lastUse_ = std::chrono::steady_clock::now();
  }
  if (text::trimWhitespace(text).empty()) return {};
  return {{channel, text, at, at + static_cast<double>(samples.size()) / sampleRate_}};
}

}  // namespace lumo
