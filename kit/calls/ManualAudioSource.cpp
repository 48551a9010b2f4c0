/*
 * Hands pushed samples straight to the handler that start installed, within the push call itself,
 * until stop removes it.
 */
#include "kit/calls/ManualAudioSource.hpp"

namespace lumo {

void ManualAudioSource::start(AudioBufferHandler onBuffer) {
  ++startCount_;
  sink_ = std::move(onBuffer);
  live_ = !failNextStart;
  // The flag covers a single start, so a retry goes live.
  failNextStart = false;
}

void ManualAudioSource::stop() {
  ++stopCount_;
  sink_ = nullptr;
  live_ = false;
}

bool ManualAudioSource::push(CallSegment::Speaker channel, std::span<const float> samples) {
  if (!sink_) return false;
  sink_(channel, samples, sampleRate_);
  return true;
}

}  // namespace lumo
