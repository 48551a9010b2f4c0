#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace lumo {

// The shared colours by name; the app maps each to its palette. Text greys stop at white50:
// anything fainter reads under 4.5:1 on the black cards.
enum class PaletteColor { white96, white82, white62, white56, white50, accent, amber, green, red };

enum class FontWeight { regular, medium, semibold };

struct TextStyle {
  double pointSize = 13;
  FontWeight weight = FontWeight::regular;
  PaletteColor color = PaletteColor::white82;
  bool monospacedDigits = false;
  bool strikethrough = false;
  bool operator==(const TextStyle&) const = default;
};

// Attributed text as a plain value: valid UTF-8 and runs over byte ranges of it. Runs are
// applied in order; a later run overrides an earlier one where they overlap. Drawn as
// plain text with formats, never parsed as markup.
struct StyledText {
  struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    TextStyle style;
    bool operator==(const Run&) const = default;
  };
  std::string text;
  double lineSpacing = 0;
  std::vector<Run> runs;
  // Every line but the first starts this far in (a bullet's wrapped lines under its text).
  double hangingIndent = 0;

  // The style in effect at a byte offset (the base style when no run covers it).
  TextStyle styleAt(std::size_t offset, const TextStyle& base = {}) const;
  bool operator==(const StyledText&) const = default;
};

}  // namespace lumo
