#include "kit/sight/RecognizedText.hpp"

#include <algorithm>

#include "kit/base/Text.hpp"
#include "kit/sight/GridReconstruct.hpp"

namespace lumo::RecognizedText {

std::optional<std::string> joined(const std::vector<std::string>& lines, std::size_t cap) {
  std::string trimmed = text::trimWhitespace(text::join(lines, "\n"));
  if (trimmed.empty()) return std::nullopt;
  return text::prefix(trimmed, cap);
}

std::optional<std::vector<std::string>> rows(const std::vector<OCRWord>& words, std::size_t cap) {
  auto out = GridReconstruct::rows(words, 0.6, "  ");
  if (out.empty()) return std::nullopt;
  if (out.size() > cap) out.resize(cap);
  return out;
}

OCRWord word(std::string text, const PixelBox& box, int imageWidth, int imageHeight) {
  const double w = imageWidth > 0 ? imageWidth : 1;
  const double h = imageHeight > 0 ? imageHeight : 1;
  return OCRWord{std::move(text), box.left / w, 1.0 - (box.top + box.bottom) / 2.0 / h,
                 (box.bottom - box.top) / h};
}

std::vector<OCRWord> phrases(const std::vector<BoxedWord>& lineWords, const PixelBox& line,
                             int imageWidth, int imageHeight) {
  std::vector<OCRWord> out;
  const int gap = line.bottom - line.top;
  std::string text;
  PixelBox box;
  const auto flush = [&] {
    if (!text.empty()) out.push_back(word(std::move(text), box, imageWidth, imageHeight));
    text.clear();
  };
  for (const auto& piece : lineWords) {
    if (text::trimWhitespace(piece.text).empty()) continue;
    if (!text.empty() && piece.box.left - box.right > gap) flush();
    if (text.empty()) {
      text = piece.text;
      box = piece.box;
    } else {
      text += " " + piece.text;
      box.left = std::min(box.left, piece.box.left);
      box.right = std::max(box.right, piece.box.right);
      box.top = std::min(box.top, piece.box.top);
      box.bottom = std::max(box.bottom, piece.box.bottom);
    }
  }
  flush();
  return out;
}

}  // namespace lumo::RecognizedText
