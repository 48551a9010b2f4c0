#pragma once
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "kit/calls/CallSegment.hpp"
#include "kit/calls/VADGate.hpp"

namespace lumo {

// Cuts each channel of a call into utterances: brings every chunk to 16 kHz, gates it,
// collects consecutive voiced chunks into a run with a short quiet pre-roll in front,
// closes the run after enough silence or when it grows too long, drops runs that were
// mostly clicks, and pads short ones up to a floor. A plain value, used under its owner's
// lock; the two channels are independent.
class UtteranceAssembler {
 public:
  static constexpr double kRate = 16000;

  struct Utterance {
    CallSegment::Speaker channel = CallSegment::Speaker::them;
    std::vector<float> samples;  // 16 kHz mono, at least minEmit long
    double at = 0;               // seconds since the call started, of the first sample
    bool operator==(const Utterance&) const = default;
  };

  UtteranceAssembler(double closeSilence, double maxRun, double minEmit, float minVoicedFraction,
                     double preRoll, VADGate vad);

  double closeSilence() const { return closeSilence_; }
  double maxRun() const { return maxRun_; }
  double minEmit() const { return minEmit_; }
  float minVoicedFraction() const { return minVoicedFraction_; }
  double preRoll() const { return preRoll_; }
  const VADGate& vad() const { return vad_; }

  // Feeds one chunk at its own rate, `at` seconds into the call; returns the utterance it
  // completed on that channel, if any.
  std::optional<Utterance> feed(CallSegment::Speaker channel, std::span<const float> pcm,
                                double sampleRate, double at);
  // Closes every open run, earliest first. Tails stay.
  std::vector<Utterance> drain();

  // Share of samples whose magnitude reaches the threshold; 0 when empty.
  static float voicedFraction(std::span<const float> samples, float threshold);
  // Linear interpolation, chunk by chunk, no filter. Unchanged for a rate within 0.5 Hz of
  // 16 kHz, a rate that is not a usable number, or fewer than two samples.
  static std::vector<float> resampleTo16k(std::span<const float> samples, double rate);

 private:
  struct Run {
    std::vector<float> samples;
    double at = 0;
    double trailingSilence = 0;
    std::size_t preRollCount = 0;
  };
  static std::size_t index(CallSegment::Speaker channel) {
    return channel == CallSegment::Speaker::me ? 0 : 1;
  }
  std::optional<Utterance> close(CallSegment::Speaker channel);
  void keepTail(CallSegment::Speaker channel, std::span<const float> chunk);

  double closeSilence_, maxRun_, minEmit_;
  float minVoicedFraction_;
  double preRoll_;
  VADGate vad_;
  std::size_t tailCapacity_;
  std::array<std::optional<Run>, 2> runs_;
  // The most recent unvoiced audio per channel, a ring of tailCapacity_ samples, so keeping
  // it costs a copy of the chunk and never a shift of the whole tail.
  struct Tail {
    std::vector<float> ring;
    std::size_t start = 0, size = 0;
    void push(std::span<const float> chunk, std::size_t capacity);
    void copyTo(std::vector<float>& out) const;
    void clear() { start = size = 0; }
  };
  std::array<Tail, 2> tails_;
  std::vector<float> scratch_;  // the resampled chunk, reused
};

}  // namespace lumo
