#pragma once
#include <span>

namespace lumo {

// The energy measures that decide which audio is worth a recogniser's time: a loudness gate
// on chunks, and a stationarity measure on whole utterances (speech pulses; hum does not).
struct VADGate {
  float rmsThreshold = 0.003f;  // least chunk level that counts as voice, inclusive
  int minSamples = 160;         // shorter chunks are never voice

  static constexpr float minEnvelopeModulation = 0.2f;

  // Root mean square, accumulated in single precision; 0 when empty.
  static float rms(std::span<const float> samples);
  // Largest magnitude; 0 when empty.
  static float peak(std::span<const float> samples);
  // Long enough and loud enough. NaN audio is never voice.
  bool shouldTranscribe(std::span<const float> samples) const;
  // Coefficient of variation of the levels of whole `windowSamples` windows, trailing zeros
  // (padding) ignored: 1 when fewer than three windows remain, 0 for a level that is not
  // above 0 (silence or NaN). It does not depend on loudness.
  static float envelopeModulation(std::span<const float> samples, int windowSamples);
};

}  // namespace lumo
