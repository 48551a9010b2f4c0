#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include "kit/sight/OCRWord.hpp"

// Shaping what a text recogniser returns into the two reads of a window.
namespace lumo::RecognizedText {

// The lines joined with "\n", trimmed of white space and newlines, cut to `cap`
// characters; none when nothing but white space is left.
std::optional<std::string> joined(const std::vector<std::string>& lines, std::size_t cap);

// The visual rows of the recognised pieces (row tolerance 0.6 of the median height, label
// and amount joined with two spaces), top first, at most `cap`; none when there are none.
std::optional<std::vector<std::string>> rows(const std::vector<OCRWord>& words, std::size_t cap);

// A box in image pixels (top-left origin, right and bottom exclusive).
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A recognised piece in the image's normalised coordinates (origin at the bottom left):
// x = left / W, y = 1 − middle / H, h = height / H.
OCRWord word(std::string text, const PixelBox& box, int imageWidth, int imageHeight);

struct BoxedWord {
  std::string text;
  PixelBox box;
};

// One recognised text line split into phrases at gaps wider than the line's height, so a
// label and the amount far to its right become separate pieces (as in a table), while the
// words of one label stay together.
std::vector<OCRWord> phrases(const std::vector<BoxedWord>& lineWords, const PixelBox& line,
                             int imageWidth, int imageHeight);

}  // namespace lumo::RecognizedText
