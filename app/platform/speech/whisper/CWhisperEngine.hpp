#pragma once
#include <string>

#include "kit/calls/WhisperEngine.hpp"

namespace lumo {

// Loads the speech library once (see lumo_whisper_load) and answers whether it is usable.
bool whisperLibraryReady();
// Why it is not ("" when it is).
std::string whisperLibraryError();

// The speech library through the lumo_whisper_* wrapper.
class CWhisperEngine : public WhisperEngine {
 public:
  Context init(const std::string& modelPath) override;
  int full(Context ctx, std::span<const float> samples, const char* language, bool translate,
           int beam) override;
  int langCount() override;
  int langId(const char* code) override;
  int detectLang(Context ctx, std::span<const float> samples, float* probs) override;
  int nSegments(Context ctx) override;
  const char* segmentText(Context ctx, int index) override;
  std::int64_t segmentT0(Context ctx, int index) override;
  std::int64_t segmentT1(Context ctx, int index) override;
  float segmentAvgP(Context ctx, int index) override;
  void free(Context ctx) override;
};

}  // namespace lumo
