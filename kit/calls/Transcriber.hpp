#pragma once
#include <span>
#include <vector>

#include "kit/calls/CallSegment.hpp"

namespace lumo {

// Recognises one utterance: 16 kHz mono samples from `channel`, whose first sample lies `at`
// seconds after the call started. Segments carry the channel and times on the call's
// timeline; an empty list means nothing recognised (there is no error result). Two flushes
// may call at once, so an implementation that keeps a decoding context guards it.
class Transcriber {
 public:
  virtual ~Transcriber() = default;
  virtual std::vector<CallSegment> transcribe(std::span<const float> samples,
                                              CallSegment::Speaker channel, double at) = 0;
};

}  // namespace lumo
