#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Where a call commitment was said: its transcript chip, the chip's date, segment
// offsets and the line shown in place of an empty transcript. Pure.
struct CallProvenance {
  static constexpr const char* omittedCopy = "Transcript withheld for this space.";
  static constexpr const char* emptyCopy = "No speech was captured in this call.";

  struct ChipDecision {
    // Absent file: no chip.
    std::optional<std::string> file;
    std::optional<std::int64_t> segmentIndex;
    static ChipDecision none() { return {}; }
    bool isTranscript() const { return file.has_value(); }
    bool operator==(const ChipDecision&) const = default;
  };

  enum class EmptyState { omitted, empty };

  // "0:05", "59:59", "1:37:00"; "0:00" for anything not finite or not above 0.
  static std::string timestamp(double seconds);
  static ChipDecision chip(const std::optional<std::string>& originCallFile,
                           std::optional<std::int64_t> originSegmentIndex, bool fileResolvable);
  // "Jul 15" from a call file name's leading day; absent when it carries none.
  static std::optional<std::string> shortDate(std::string_view callFileName);
  static std::optional<EmptyState> emptyState(std::int64_t segmentCount, bool transcriptOmitted);
  static std::optional<std::string> emptyLine(std::int64_t segmentCount, bool transcriptOmitted,
                                              const std::optional<std::string>& captureHealth);
  // Which side of the call was not heard, from a note that records its channels ("Only your
  // side was heard — …"); absent for a note without them or with both sides live.
  static std::optional<std::string> channelLine(const std::optional<std::string>& captureHealth);
};

}  // namespace lumo
