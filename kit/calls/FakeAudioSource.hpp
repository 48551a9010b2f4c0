#pragma once
#include <utility>
#include <vector>

#include "kit/calls/AudioSource.hpp"

namespace lumo {

// A scripted source for self-checks: delivers its whole script synchronously inside `start`,
// at one fixed rate, and nothing after.
class FakeAudioSource : public AudioSource {
 public:
  using Script = std::vector<std::pair<CallSegment::Speaker, std::vector<float>>>;
  FakeAudioSource(Script scripted, double sampleRate)
      : scripted_(std::move(scripted)), sampleRate_(sampleRate) {}

  void start(AudioBufferHandler onBuffer) override;
  void stop() override { running_ = false; }
  bool running() const { return running_; }

  // `samples` values: the marker first (what FakeTranscriber keys on), then `amplitude`.
  static std::vector<float> voiced(int marker, float amplitude, std::size_t samples);
  static std::vector<float> silence(std::size_t samples) { return std::vector<float>(samples); }

 private:
  Script scripted_;
  double sampleRate_;
  bool running_ = false;
};

}  // namespace lumo
