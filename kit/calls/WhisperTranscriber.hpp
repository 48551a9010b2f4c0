#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/calls/CallAudioDiagnostics.hpp"
#include "kit/calls/Transcriber.hpp"
#include "kit/calls/WhisperEngine.hpp"

namespace lumo {

// The on-device recogniser used whenever a speech-model file is on disk. Per utterance it
// refuses stationary audio (hum, hold tones), loads the model once, picks the language among
// the operator's (sticky across calls), decodes, drops what is not speech and places the
// segments on the call's timeline; with a recorder it also records every utterance.
// One decode at a time: the context lock is held for the whole of it.
class WhisperTranscriber : public Transcriber {
 public:
  WhisperTranscriber(std::shared_ptr<WhisperEngine> engine, std::string modelPath,
                     std::vector<std::string> languages, int beamSize,
                     std::shared_ptr<CallAudioDiagnostics> diagnostics = nullptr);
  ~WhisperTranscriber() override;
  WhisperTranscriber(const WhisperTranscriber&) = delete;
  WhisperTranscriber& operator=(const WhisperTranscriber&) = delete;

  std::vector<CallSegment> transcribe(std::span<const float> samples, CallSegment::Speaker channel,
                                      double at) override;

  const std::string& modelPath() const { return modelPath_; }
  std::optional<std::string> stickyLanguage() const;

  // "lumo whisper ⟫ seg[i] p=0.812 text=<raw>", written to standard error when
  // LUMO_WHISPER_DEBUG is exactly "1".
  static std::string debugLine(int index, float avgP, const std::string& raw);

 private:
  struct Language {
    std::string code;
    std::optional<float> probability;
  };
  Language chooseLanguageLocked(std::span<const float> samples);
  CallAudioDiagnostics::UtteranceRecord baseRecord(std::span<const float> samples,
                                                   CallSegment::Speaker channel, double at) const;

  const std::shared_ptr<WhisperEngine> engine_;
  const std::string modelPath_;
  const std::vector<std::string> languages_;
  const int beamSize_;
  const std::shared_ptr<CallAudioDiagnostics> diagnostics_;
  mutable std::mutex ctxLock_;
  WhisperEngine::Context ctx_ = nullptr;
  std::optional<std::string> stickyLang_;
  bool loadFailureLogged_ = false;
};

}  // namespace lumo
