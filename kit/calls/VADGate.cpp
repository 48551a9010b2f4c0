/*
 * Computes loudness and level-variation measures from the samples alone, keeping no state, and
 * gates a chunk by its length and RMS.
 */
#include "kit/calls/VADGate.hpp"

#include <cmath>
#include <vector>

namespace lumo {

float VADGate::rms(std::span<const float> samples) {
  if (samples.empty()) return 0;
  float sum = 0;
  for (float x : samples) sum += x * x;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

float VADGate::peak(std::span<const float> samples) {
  float largest = 0;
  // fmax returns the other value when one is NaN, so NaN samples are skipped here, whereas they
  // carry through in rms.
  for (float x : samples) largest = std::fmax(largest, std::fabs(x));
  return largest;
}

bool VADGate::shouldTranscribe(std::span<const float> samples) const {
  // The empty test matters when both limits are 0: the RMS of nothing is 0, which would meet the
  // threshold.
  if (samples.empty() || samples.size() < static_cast<std::size_t>(std::max(minSamples, 0)))
    return false;
  return rms(samples) >= rmsThreshold;
}

float VADGate::envelopeModulation(std::span<const float> samples, int windowSamples) {
  std::size_t n = samples.size();
  while (n > 0 && samples[n - 1] == 0.0f) --n;
  if (windowSamples <= 0) return 1;
  const auto w = static_cast<std::size_t>(windowSamples);
  if (n < 3 * w) return 1;
  std::vector<float> levels;
  levels.reserve(n / w);
  // A remainder shorter than one window is ignored.
  for (std::size_t start = 0; start + w <= n; start += w) {
    float sum = 0;
    for (std::size_t i = start; i < start + w; ++i) sum += samples[i] * samples[i];
    levels.push_back(std::sqrt(sum / static_cast<float>(w)));
  }
  float mean = 0;
  for (float level : levels) mean += level;
  mean /= static_cast<float>(levels.size());
  // Written as a negation so that a NaN mean returns 0 too.
  if (!(mean > 0)) return 0;
  float variance = 0;
  for (float level : levels) variance += (level - mean) * (level - mean);
  variance /= static_cast<float>(levels.size());
  return std::sqrt(variance) / mean;
}

}  // namespace lumo
