#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/calls/CallSegment.hpp"

namespace lumo {

// The ordered segments of one call, in the order they were appended.
class TranscriptBuffer {
 public:
  TranscriptBuffer() = default;
  explicit TranscriptBuffer(std::vector<CallSegment> segments) : segments_(std::move(segments)) {}

  const std::vector<CallSegment>& segments() const { return segments_; }
  bool isEmpty() const { return segments_.empty(); }
  // No sorting, merging or trimming: the segment goes at the end as it is.
  void append(CallSegment segment) { segments_.push_back(std::move(segment)); }

  // One line per segment, "you: " for the microphone and "them: " for the other side, joined
  // by "\n" with none after the last. Texts go in unchanged.
  std::string attributedBlock() const;
  // The texts alone, joined by "\n".
  std::string plainTranscript() const;

  // Rebuilds a buffer from labelled lines ("you:", "them:", and the Spanish labels); an
  // unlabelled line continues the previous speaker, which starts as `them`. Times are
  // synthetic: segment n spans n … n+1. Never fails.
  static TranscriptBuffer parse(std::string_view text);

  bool operator==(const TranscriptBuffer&) const = default;

 private:
  std::vector<CallSegment> segments_;
};

// {"segments": [...]}; the key is required on reading.
void to_json(nlohmann::json& j, const TranscriptBuffer& buffer);
void from_json(const nlohmann::json& j, TranscriptBuffer& buffer);

// Finds where a phrase was said.
struct SegmentLocator {
  // The index of the first segment whose lower-cased text contains the lower-cased, trimmed
  // needle; nullopt for a blank needle or no match.
  static std::optional<std::size_t> firstMatch(std::string_view needle,
                                               const std::vector<CallSegment>& segments);
};

}  // namespace lumo
