/*
 * Turns one utterance of 16 kHz samples into call segments through the speech engine. transcribe
 * first turns away steady sound, then takes the context lock, loads the model if needed, chooses a
 * language, decodes and cleans each segment. The engine context, the sticky language and the
 * load-failure flag are shared between calls and are touched only under that lock. With a
 * recorder, a refused, failed or finished utterance leaves one record built from baseRecord; a
 * model that does not load leaves none.
 */
#include "kit/calls/WhisperTranscriber.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "kit/base/Format.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Time.hpp"
#include "kit/calls/LanguagePolicy.hpp"
#include "kit/calls/SegmentHygiene.hpp"
#include "kit/calls/UtteranceAssembler.hpp"
#include "kit/calls/VADGate.hpp"

namespace lumo {

namespace {

// Used only for the voiced fraction in the records and stored beside it; it does not decide
// whether an utterance is decoded.
constexpr float kVoicedThreshold = 0.003f;
// In samples: 160 at 16 kHz is 10 ms. The gate and the record use the same window, so a record
// shows the value the gate judged.
constexpr int kEnvelopeWindow = 160;

// Read again for every segment, so the setting can change while the program runs.
bool debugEnabled() {
  const char* value = std::getenv("LUMO_WHISPER_DEBUG");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace

WhisperTranscriber::WhisperTranscriber(std::shared_ptr<WhisperEngine> engine, std::string modelPath,
                                       std::vector<std::string> languages, int beamSize,
                                       std::shared_ptr<CallAudioDiagnostics> diagnostics)
    : engine_(std::move(engine)),
      modelPath_(std::move(modelPath)),
      languages_(std::move(languages)),
      beamSize_(beamSize),
      diagnostics_(std::move(diagnostics)) {}

WhisperTranscriber::~WhisperTranscriber() {
  // A caller must still not use the transcriber once destruction has begun; the lock only waits
  // for a decode that already holds it.
  std::lock_guard lock(ctxLock_);
  if (ctx_) engine_->free(ctx_);
  ctx_ = nullptr;
}

std::optional<std::string> WhisperTranscriber::stickyLanguage() const {
  // The same lock is held through a whole decode, so this can block for as long as one takes.
  std::lock_guard lock(ctxLock_);
  return stickyLang_;
}

std::string WhisperTranscriber::debugLine(int index, float avgP, const std::string& raw) {
  return "lumo whisper \u27eb seg[" + std::to_string(index) +
         "] p=" + formatC("%.3f", static_cast<double>(avgP)) + " text=" + raw + "\n";
}

CallAudioDiagnostics::UtteranceRecord WhisperTranscriber::baseRecord(std::span<const float> samples,
                                                                     CallSegment::Speaker channel,
                                                                     double at) const {
  CallAudioDiagnostics::UtteranceRecord r;
  r.channel = std::string(speakerRawValue(channel));
  r.atSeconds = at;
  r.durationSeconds = static_cast<double>(samples.size()) / 16000.0;
  r.sampleCount = static_cast<std::int64_t>(samples.size());
  r.sampleRate = 16000;
  r.rms = VADGate::rms(samples);
  r.peak = VADGate::peak(samples);
  r.voicedFraction = UtteranceAssembler::voicedFraction(samples, kVoicedThreshold);
  r.envelopeModulation = VADGate::envelopeModulation(samples, kEnvelopeWindow);
  r.vadThreshold = kVoicedThreshold;
  r.model = std::filesystem::path(modelPath_).filename().string();
  r.beamSize = beamSize_;
  return r;
}

// The caller must hold ctxLock_ and have loaded ctx_. With no or one configured language nothing
// is detected and no probability is reported. Otherwise the scores of the configured languages go
// to LanguagePolicy, and only a confident choice replaces the sticky one.
WhisperTranscriber::Language WhisperTranscriber::chooseLanguageLocked(
    std::span<const float> samples) {
  if (languages_.empty()) return {"en", std::nullopt};
  if (languages_.size() == 1) return {languages_.front(), std::nullopt};
  const int count = engine_->langCount();
  std::vector<float> probs(static_cast<std::size_t>(std::max(count, 0)), 0.0f);
  const int detected = probs.empty() ? -1 : engine_->detectLang(ctx_, samples, probs.data());
  // Failed detection falls back to the sticky language, or to the first configured one when none
  // has been kept yet. It leaves stickyLang_ as it was.
  if (detected < 0) return {stickyLang_ ? *stickyLang_ : languages_.front(), std::nullopt};
  std::map<std::string, float> byCode;
  for (const auto& code : languages_) {
    const int id = engine_->langId(code.c_str());
    // Codes the library does not know are left out of the map, which also keeps the index within
    // probs.
    if (id >= 0 && id < count) byCode[code] = probs[static_cast<std::size_t>(id)];
  }
  const auto choice = LanguagePolicy::choose(byCode, languages_, stickyLang_, 0.5f);
  if (choice.confident) stickyLang_ = choice.lang;
  const auto it = byCode.find(choice.lang);
  // The probability belongs to the chosen language, which need not be the highest scored; it is
  // absent when that code had no score.
  return {choice.lang, it == byCode.end() ? std::nullopt : std::optional<float>(it->second)};
}

std::vector<CallSegment> WhisperTranscriber::transcribe(std::span<const float> samples,
                                                        CallSegment::Speaker channel, double at) {
  // Steady noise and hold tones make the recogniser hallucinate; NaN fails the test too.
  const float modulation = VADGate::envelopeModulation(samples, kEnvelopeWindow);
  // Runs before the lock and the load, so refused audio neither waits for another decode nor loads
  // a model. The negated form is what catches NaN, since a comparison with NaN is false.
  if (!(modulation >= VADGate::minEnvelopeModulation)) {
    if (diagnostics_) {
      auto record = baseRecord(samples, channel, at);
      record.outcome = "dropped-stationarity";
      diagnostics_->record(samples, record);
    }
    return {};
  }

  std::lock_guard lock(ctxLock_);
  if (!ctx_) {
    ctx_ = engine_->init(modelPath_);
    if (!ctx_) {
      // Once per streak of failures: a broken model would otherwise leave every call's
      // transcript empty without a word.
      if (!loadFailureLogged_) log("call", "whisper model did not load: " + modelPath_);
      // Stays set until a load succeeds. ctx_ remains null meanwhile, so each later utterance that
      // passes the gate tries the load again.
      loadFailureLogged_ = true;
      return {};
    }
    loadFailureLogged_ = false;
  }

  const Language language = chooseLanguageLocked(samples);
  const double started = uptimeSeconds();
  const int result = engine_->full(ctx_, samples, language.code.c_str(), false, beamSize_);
  const double decodeMillis = (uptimeSeconds() - started) * 1000.0;

  if (result != 0) {
    if (diagnostics_) {
      auto record = baseRecord(samples, channel, at);
      record.outcome = "decode-failed";
      record.detectedLanguage = language.code;
      record.languageProbability = language.probability;
      record.decodeMillis = decodeMillis;
      diagnostics_->record(samples, record);
    }
    return {};
  }

  std::vector<CallSegment> kept;
  std::vector<std::string> raws;
  const int n = engine_->nSegments(ctx_);
  for (int i = 0; i < n; ++i) {
    const char* text = engine_->segmentText(ctx_, i);
    // A segment without text is skipped before it is counted, so rawSegmentCount can be smaller
    // than nSegments.
    if (!text) continue;
    const std::string raw = text;
    if (debugEnabled())
      std::fputs(debugLine(i, engine_->segmentAvgP(ctx_, i), raw).c_str(), stderr);
    raws.push_back(raw);
    auto cleaned = SegmentHygiene::clean(raw);
    if (!cleaned) continue;
    const double t0 = static_cast<double>(engine_->segmentT0(ctx_, i));
    const double t1 = static_cast<double>(engine_->segmentT1(ctx_, i));
    // Segment times are 10-ms ticks from the start of the utterance, so dividing by 100 gives
    // seconds. With at = 12.5, ticks 150 to 320 become 14.0 to 15.7.
    kept.push_back({channel, std::move(*cleaned), at + t0 / 100.0, at + t1 / 100.0});
  }

  if (diagnostics_) {
    auto record = baseRecord(samples, channel, at);
    // Goes by the raw segments: an utterance whose segments were all cleaned away is still
    // "transcribed", with a kept count of 0.
    record.outcome = raws.empty() ? "empty" : "transcribed";
    std::vector<std::string> texts;
    for (const auto& s : kept) texts.push_back(s.text);
    // When nothing was kept, the raw texts are recorded instead, so the record still shows what
    // the engine returned.
    const auto& joined = texts.empty() ? raws : texts;
    std::string text;
    for (std::size_t i = 0; i < joined.size(); ++i) text += (i ? " " : "") + joined[i];
    record.text = text;
    record.rawSegmentCount = static_cast<std::int64_t>(raws.size());
    record.keptSegmentCount = static_cast<std::int64_t>(kept.size());
    record.detectedLanguage = language.code;
    record.languageProbability = language.probability;
    record.decodeMillis = decodeMillis;
    diagnostics_->record(samples, record);
  }
  return kept;
}

}  // namespace lumo
