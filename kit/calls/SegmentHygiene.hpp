#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace lumo {

// Whether one recognised segment is speech at all: rejects what a recogniser emits for
// silence, music and noise ("[BLANK_AUDIO]", "♪", "...", a word looped four times) and trims
// a leading dialog dash. Works on user-perceived characters.
struct SegmentHygiene {
  // The text to keep (trimmed, leading dashes gone, asides kept), or nullopt when not speech.
  static std::optional<std::string> clean(std::string_view raw);
  static bool isNonSpeech(std::string_view raw) { return !clean(raw); }
};

}  // namespace lumo
