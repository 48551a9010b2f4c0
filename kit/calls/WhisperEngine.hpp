#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace lumo {

// The speech library as the whisper transcriber needs it: load a model, decode one
// utterance, detect its language, read the segments back. The app implements it over the
// `lumo_whisper_*` wrapper; results follow the wrapper's conventions (0 = success, negative
// = failure, null = none, times in 10-ms ticks). Calls on one context come one at a time.
class WhisperEngine {
 public:
  using Context = void*;
  virtual ~WhisperEngine() = default;

  // Null when the model cannot be loaded.
  virtual Context init(const std::string& modelPath) = 0;
  // Null, "" and "auto" let the library pick the language; beam > 1 searches a beam.
  virtual int full(Context ctx, std::span<const float> samples, const char* language,
                   bool translate, int beam) = 0;
  // The size of the per-language probability array.
  virtual int langCount() = 0;
  // −1 for a code the library does not know.
  virtual int langId(const char* code) = 0;
  // Fills one probability per language id; the most probable id, or negative on failure.
  virtual int detectLang(Context ctx, std::span<const float> samples, float* probs) = 0;
  virtual int nSegments(Context ctx) = 0;
  virtual const char* segmentText(Context ctx, int index) = 0;
  virtual std::int64_t segmentT0(Context ctx, int index) = 0;
  virtual std::int64_t segmentT1(Context ctx, int index) = 0;
  // Mean token probability of the segment; 0 without tokens.
  virtual float segmentAvgP(Context ctx, int index) = 0;
  virtual void free(Context ctx) = 0;
};

}  // namespace lumo
