#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "kit/calls/Transcriber.hpp"

namespace lumo {

// A scripted recogniser for self-checks: the utterance's first sample, rounded, is a marker
// looked up in a table; a known marker gives one segment spanning the utterance.
class FakeTranscriber : public Transcriber {
 public:
  FakeTranscriber(std::map<std::int64_t, std::string> table, double sampleRate)
      : table_(std::move(table)), sampleRate_(sampleRate) {}

  // A first sample that is not a finite number within the integer range is no marker.
  std::vector<CallSegment> transcribe(std::span<const float> samples, CallSegment::Speaker channel,
                                      double at) override;

 private:
  const std::map<std::int64_t, std::string> table_;
  const double sampleRate_;
};

}  // namespace lumo
