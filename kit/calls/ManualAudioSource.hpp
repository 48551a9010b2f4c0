#pragma once
#include <span>

#include "kit/calls/AudioSource.hpp"

namespace lumo {

// A hand-driven source for self-checks: delivers what its driver pushes, counts starts and
// stops, and can be told to fail its next start. Driven from one task at a time.
class ManualAudioSource : public AudioSource {
 public:
  explicit ManualAudioSource(double sampleRate) : sampleRate_(sampleRate) {}

  // A failed start still installs the handler; only isLive reports the failure.
  void start(AudioBufferHandler onBuffer) override;
  void stop() override;
  bool isLive() const override { return live_; }

  // Delivers to the installed handler; false (the buffer is lost) when none is installed.
  bool push(CallSegment::Speaker channel, std::span<const float> samples);

  bool tapsOpen() const { return static_cast<bool>(sink_); }
  int startCount() const { return startCount_; }
  int stopCount() const { return stopCount_; }
  bool failNextStart = false;

 private:
  AudioBufferHandler sink_;
  double sampleRate_;
  bool live_ = false;
  int startCount_ = 0;
  int stopCount_ = 0;
};

}  // namespace lumo
