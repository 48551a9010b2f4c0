#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// One transcribed stretch of a call.
struct CallSegment {
  enum class Speaker { me, them };  // the operator's microphone; the computer's own audio
  static constexpr std::array<Speaker, 2> allSpeakers = {Speaker::me, Speaker::them};

  Speaker speaker = Speaker::them;
  std::string text;
  double tStart = 0;  // seconds since the call began
  double tEnd = 0;

  bool operator==(const CallSegment&) const = default;
};

// "me" or "them".
std::string_view speakerRawValue(CallSegment::Speaker speaker);
// Exactly "me" or "them"; nullopt for any other text.
std::optional<CallSegment::Speaker> speakerFromRawValue(std::string_view raw);

void to_json(nlohmann::json& j, CallSegment::Speaker speaker);
// Throws nlohmann::json::exception for anything but "me" or "them".
void from_json(const nlohmann::json& j, CallSegment::Speaker& speaker);
// Keys are the field names; all four are required when read. Throws
// nlohmann::json::exception otherwise.
void to_json(nlohmann::json& j, const CallSegment& s);
void from_json(const nlohmann::json& j, CallSegment& s);

// The ordered transcript of a call, in the order segments were appended.
struct TranscriptBuffer {
  std::vector<CallSegment> segments;

  TranscriptBuffer() = default;
  explicit TranscriptBuffer(std::vector<CallSegment> s) : segments(std::move(s)) {}

  bool isEmpty() const { return segments.empty(); }
  // No sorting, merging or trimming: the segment goes at the end as it is.
  void append(CallSegment segment) { segments.push_back(std::move(segment)); }
  // Every segment as "you: <text>" or "them: <text>", joined by line breaks; texts unchanged.
  std::string attributedBlock() const;
  // The segment texts joined by line breaks.
  std::string plainTranscript() const;

  // Rebuilds a buffer from labelled lines ("you:", "them:" and the Spanish labels); an
  // unlabelled line continues the previous speaker, which starts as `them`. Times are
  // synthetic: segment n spans n … n+1. Never fails.
  static TranscriptBuffer parse(std::string_view text);

  bool operator==(const TranscriptBuffer&) const = default;
};

// {"segments": [...]}; the key is required on reading.
void to_json(nlohmann::json& j, const TranscriptBuffer& buffer);
void from_json(const nlohmann::json& j, TranscriptBuffer& buffer);

}  // namespace lumo
