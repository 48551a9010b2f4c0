/*
 * Turns loose words into text lines in passes: filter, measure, sort by height, split into rows,
 * then sort and join each row. The passes work on pointers into the caller's vector, so text is
 * copied only when a line is built. Splitting compares a word with the current row alone, which
 * works only because the words are already sorted from top to bottom.
 */
#include "kit/sight/GridReconstruct.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

namespace lumo::GridReconstruct {
namespace {

// Whether the text is nothing but white space (bytes that are not UTF-8 are not).
bool isBlank(std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    // U8_NEXT gives a negative value for malformed bytes, so such text is kept. Empty text skips
    // the loop and counts as blank.
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> rows(const std::vector<OCRWord>& words, double yTolFactor,
                              std::string_view joiner) {
  std::vector<const OCRWord*> kept;
  kept.reserve(words.size());
  for (const auto& word : words) {
    // A NaN among the sort keys would break the ordering the sorts rely on.
    if (!std::isfinite(word.x) || !std::isfinite(word.y) || !std::isfinite(word.h)) continue;
    if (isBlank(word.text)) continue;
    kept.push_back(&word);
  }
  if (kept.empty()) return {};

  std::vector<double> heights;
  heights.reserve(kept.size());
  for (const auto* word : kept) heights.push_back(word->h);
  std::sort(heights.begin(), heights.end());
  const double tolerance = std::max(yTolFactor * heights[heights.size() / 2], 0.004);

  std::stable_sort(kept.begin(), kept.end(),
                   [](const OCRWord* a, const OCRWord* b) { return a->y > b->y; });

  std::vector<std::vector<const OCRWord*>> grouped;
  double anchor = 0;
  for (const auto* word : kept) {
    if (grouped.empty() || std::fabs(word->y - anchor) > tolerance) {
      grouped.emplace_back();
      // The anchor stays at the row's first word; moving it with each word would let a slanting
      // run of close words chain into one row.
      anchor = word->y;
    }
    grouped.back().push_back(word);
  }

  std::vector<std::string> out;
  out.reserve(grouped.size());
  for (auto& row : grouped) {
    // Stable, so words with equal x keep the top-first order of the earlier sort.
    std::stable_sort(row.begin(), row.end(),
                     [](const OCRWord* a, const OCRWord* b) { return a->x < b->x; });
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += joiner;
      line += row[i]->text;
    }
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace lumo::GridReconstruct
