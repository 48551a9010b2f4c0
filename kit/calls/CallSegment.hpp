#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// One transcribed stretch of a call.
struct CallSegment {
  enum class Speaker { me, them };  // the operator's microphone; the computer's own audio

  Speaker speaker = Speaker::them;
  std::string text;
  double tStart = 0;  // seconds since the call began
  double tEnd = 0;

  bool operator==(const CallSegment&) const = default;
};

// "me" or "them".
std::string_view speakerRawValue(CallSegment::Speaker speaker);

// Keys are the field names; all four are required when read (numbers may be written as
// integers). Throws nlohmann::json::exception otherwise.
void to_json(nlohmann::json& j, const CallSegment& s);
void from_json(const nlohmann::json& j, CallSegment& s);

// The ordered transcript of a call.
struct TranscriptBuffer {
  std::vector<CallSegment> segments;

  TranscriptBuffer() = default;
  explicit TranscriptBuffer(std::vector<CallSegment> s) : segments(std::move(s)) {}

  void append(CallSegment segment) { segments.push_back(std::move(segment)); }
  // Every segment as "you: <text>" or "them: <text>", joined by line breaks.
  std::string attributedBlock() const;
  // The segment texts joined by line breaks.
  std::string plainTranscript() const;

  bool operator==(const TranscriptBuffer&) const = default;
};

}  // namespace lumo
