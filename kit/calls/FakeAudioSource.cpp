/*
 * Plays scripted buffers into a handler during start, and builds buffers whose first sample is a
 * marker.
 */
#include "kit/calls/FakeAudioSource.hpp"

namespace lumo {

void FakeAudioSource::start(AudioBufferHandler onBuffer) {
  running_ = true;
  // The source already counts as running here, even without a handler.
  if (!onBuffer) return;
  for (const auto& [channel, samples] : scripted_) onBuffer(channel, samples, sampleRate_);
}

std::vector<float> FakeAudioSource::voiced(int marker, float amplitude, std::size_t samples) {
  std::vector<float> buffer(samples, amplitude);
  if (!buffer.empty()) buffer.front() = static_cast<float>(marker);
  return buffer;
}

}  // namespace lumo
