#pragma once
#include <functional>
#include <span>
#include <string>

#include "kit/calls/CallSegment.hpp"

namespace lumo {

// One buffer of a call's audio: the channel, mono 32-bit samples (valid only during the
// call), and their rate in hertz. Buffers need not be 16 kHz nor of a fixed length.
using AudioBufferHandler =
    std::function<void(CallSegment::Speaker channel, std::span<const float> samples, double rate)>;

// Where a call's two channels come from. The handler may be called on any thread, from two
// at once (one per channel), and synchronously from inside `start`, so its owner must hold
// no lock of its own while calling `start` or `stop`.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Begins delivering; a later start replaces the handler.
  virtual void start(AudioBufferHandler onBuffer) = 0;
  // Stops delivering and drops the handler; harmless on a stopped source. No buffer reaches
  // the handler once it returns.
  virtual void stop() = 0;
  // Whether the source actually delivers after the last start.
  virtual bool isLive() const { return true; }
  // A short account of the channels, added to the health text of a call with dead air.
  virtual std::string captureStatusSummary() const { return {}; }
};

}  // namespace lumo
