/*
 * Looks up an utterance's rounded first sample in a table and returns the matching line as one
 * segment, or nothing.
 */
#include "kit/calls/FakeTranscriber.hpp"

#include <cmath>

namespace lumo {

std::vector<CallSegment> FakeTranscriber::transcribe(std::span<const float> samples,
                                                     CallSegment::Speaker channel, double at) {
  if (samples.empty()) return {};
  const double first = samples.front();
  // Halves away from zero; anything outside ±2^53 cannot be a marker.
  if (!std::isfinite(first) || std::fabs(first) > 9.0e15) return {};
  // The range check above must stay ahead of this cast, since converting a double outside the
  // int64 range is undefined.
  const auto it = table_.find(static_cast<std::int64_t>(std::round(first)));
  if (it == table_.end()) return {};
  return {{channel, it->second, at, at + static_cast<double>(samples.size()) / sampleRate_}};
}

}  // namespace lumo
