/*
 * Adapts the lumo_whisper_* C functions to the WhisperEngine interface, converting context
 * handles, spans and flags on the way. init triggers the library load; the other methods do not,
 * so they give failure values until a load has succeeded. The engine holds no state of its own,
 * and each context belongs to the caller, who must pass it to free.
 */
#include "app/platform/speech/whisper/CWhisperEngine.hpp"

#include <limits>

#include "app/platform/speech/whisper/CWhisper.h"

namespace lumo {

namespace {

lumo_whisper_context* cast(WhisperEngine::Context ctx) {
  return static_cast<lumo_whisper_context*>(ctx);
}

// The library counts samples in 32 bits; longer input is refused, never wrapped.
bool fits(std::span<const float> samples) {
  // The limit is 2147483647 samples, about 37 hours at 16 kHz.
  return samples.size() <= static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
}

}  // namespace

// A null path leaves the choice to the environment or the build's folder. Repeated calls are
// cheap, since the first result is kept.
bool whisperLibraryReady() { return lumo_whisper_load(nullptr) == 1; }

std::string whisperLibraryError() {
  // Forces the attempt first; otherwise an empty reason could just mean that nothing had been
  // tried.
  whisperLibraryReady();
  return lumo_whisper_load_error();
}

WhisperEngine::Context CWhisperEngine::init(const std::string& modelPath) {
  if (!whisperLibraryReady()) return nullptr;
  return lumo_whisper_init(modelPath.c_str());
}

int CWhisperEngine::full(Context ctx, std::span<const float> samples, const char* language,
                         bool translate, int beam) {
  // The same value the wrapper gives for bad arguments, which is also what an empty span gets from
  // it.
  if (!fits(samples)) return -1;
  return lumo_whisper_full(cast(ctx), samples.data(), static_cast<int32_t>(samples.size()),
                           language, translate ? 1 : 0, beam);
}

int CWhisperEngine::langCount() { return lumo_whisper_lang_count(); }

int CWhisperEngine::langId(const char* code) { return lumo_whisper_lang_id(code); }

int CWhisperEngine::detectLang(Context ctx, std::span<const float> samples, float* probs) {
  if (!fits(samples)) return -1;
  return lumo_whisper_detect_lang(cast(ctx), samples.data(), static_cast<int32_t>(samples.size()),
                                  probs);
}

int CWhisperEngine::nSegments(Context ctx) { return lumo_whisper_n_segments(cast(ctx)); }

const char* CWhisperEngine::segmentText(Context ctx, int index) {
  return lumo_whisper_segment_text(cast(ctx), index);
}

std::int64_t CWhisperEngine::segmentT0(Context ctx, int index) {
  return lumo_whisper_segment_t0(cast(ctx), index);
}

std::int64_t CWhisperEngine::segmentT1(Context ctx, int index) {
  return lumo_whisper_segment_t1(cast(ctx), index);
}

float CWhisperEngine::segmentAvgP(Context ctx, int index) {
  return lumo_whisper_segment_avg_p(cast(ctx), index);
}

void CWhisperEngine::free(Context ctx) { lumo_whisper_free(cast(ctx)); }

}  // namespace lumo
