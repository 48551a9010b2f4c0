/*
 * Shortens a clause in a fixed order: the due note goes first, then white space folds, so neither
 * uses up max.
 */
#include "kit/ui-models/test/RowClip.hpp"

#include "kit/base/Text.hpp"

namespace lumo::test {

std::string rowClip(const std::string& clause, int max) {
  std::string s = clause;
  const auto due = s.rfind(" (");
  if (due != std::string::npos && text::endsWith(s, ")") &&
      (s.compare(due + 2, 4, "due ") == 0 || s.compare(due + 2, 8, "was due ") == 0)) {
    s.resize(due);
  }
  s = text::trimWhitespace(text::join(text::splitWords(s), " "));
  if (static_cast<int>(text::characterCount(s)) <= max) return s;
  std::string cut = text::prefix(s, max);
  // With no space to cut at, a long word is split; the ellipsis comes on top of max.
  if (const auto space = cut.rfind(' '); space != std::string::npos) cut.resize(space);
  return text::trimWhitespace(cut) + "…";
}

}  // namespace lumo::test
