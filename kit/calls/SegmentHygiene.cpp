/*
 * Decides whether a recognised segment is speech by a chain of rejections, cheapest first: nothing
 * left after leading dashes, a music glyph, no letter or digit outside bracketed or starred spans,
 * or one word repeated. The spans are removed only from a working copy, so text that passes keeps
 * its asides.
 */
#include "kit/calls/SegmentHygiene.hpp"

#include <array>
#include <utility>
#include <vector>

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

bool isDialogDash(std::string_view c) { return c == "-" || c == "\u2013" || c == "\u2014"; }

// Searched in the bytes, so a glyph carrying a combining mark still counts.
bool holdsMusicGlyph(std::string_view s) {
  for (std::string_view glyph : {"\u266A", "\u266B", "\u266C", "\u2669"})
    if (s.find(glyph) != std::string_view::npos) return true;
  return false;
}

// Whatever is neither letter, number nor whitespace counts, symbols included.
bool isPunctuation(std::string_view c) {
  return !c.empty() && !text::isLetterOrNumber(c) && !text::isWhitespace(c);
}

// Drops every span from `open` to `close`; an unclosed span runs to the end.
std::vector<std::string> withoutSpans(const std::vector<std::string>& chars, std::string_view open,
                                      std::string_view close) {
  std::vector<std::string> kept;
  // Spans do not nest: the first `close` ends one. Testing `open` only while outside lets "*"
  // serve as both delimiters.
  bool inside = false;
  for (const auto& c : chars) {
    if (!inside) {
      if (c == open)
        inside = true;
      else
        kept.push_back(c);
    } else if (c == close) {
      inside = false;
    }
  }
  return kept;
}

bool isLoop(std::string_view trimmed) {
  std::vector<std::string> pieces;
  for (const auto& word : text::splitWords(trimmed)) {
    auto chars = text::characters(word);
    std::size_t begin = 0, end = chars.size();
    while (begin < end && isPunctuation(chars[begin])) ++begin;
    while (end > begin && isPunctuation(chars[end - 1])) --end;
    // A word made only of punctuation is no piece, so ". . ." yields none and is not a loop.
    if (begin == end) continue;
    std::string core;
    for (std::size_t i = begin; i < end; ++i) core += chars[i];
    pieces.push_back(text::toLower(core));
  }
  // Three repeats can be real speech ("no no no"); the fourth makes a loop.
  if (pieces.size() < 4) return false;
  for (const auto& piece : pieces)
    if (piece != pieces.front()) return false;
  return true;
}

}  // namespace

std::optional<std::string> SegmentHygiene::clean(std::string_view raw) {
  std::string trimmed = text::trimWhitespace(raw);
  while (!trimmed.empty()) {
    const auto first = text::prefix(trimmed, 1);
    if (!isDialogDash(first)) break;
    trimmed = text::trimBlanks(std::string_view(trimmed).substr(first.size()));
  }
  if (trimmed.empty()) return std::nullopt;

  if (holdsMusicGlyph(trimmed)) return std::nullopt;

  auto chars = text::characters(trimmed);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> spanDelims = {
      {{"[", "]"}, {"(", ")"}, {"{", "}"}, {"*", "*"}}};
  // "(a las) 2" is left with " 2", whose digit is content; "[unclosed word" is left with nothing
  // and is rejected.
  for (const auto& [open, close] : spanDelims) chars = withoutSpans(chars, open, close);
  bool content = false;
  for (const auto& c : chars) content = content || text::isLetterOrNumber(c);
  if (!content) return std::nullopt;

  // Reads the full text, so a differing word inside an aside also breaks a loop.
  if (isLoop(trimmed)) return std::nullopt;
  return trimmed;
}

}  // namespace lumo
