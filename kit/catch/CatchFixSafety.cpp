/*
 * Compares labels and document titles after folding case and spacing with normLabel(); titles get
 * a second try without their spreadsheet extensions.
 */
#include "kit/catch/CatchFixSafety.hpp"

#include "kit/base/Text.hpp"

namespace lumo::CatchFixSafety {
namespace {

// The extensions are lower case, so the text must be folded before it comes here.
std::string withoutExtension(std::string s) {
  for (std::string_view ext : {".numbers", ".xlsx", ".xls", ".csv", ".ods", ".fods"}) {
    if (s.ends_with(ext)) {
      s.resize(s.size() - ext.size());
      break;
    }
  }
  return s;
}

}  // namespace

std::string normLabel(std::string_view label) {
  std::string joined;
  std::size_t start = 0;
  // Runs one step past the end so that the last word is added too.
  for (std::size_t i = 0; i <= label.size(); ++i) {
    if (i == label.size() || label[i] == ' ' || label[i] == '\t' || label[i] == '\n') {
      if (i > start) {
        if (!joined.empty()) joined += ' ';
        joined.append(label.substr(start, i - start));
      }
      start = i + 1;
    }
  }
  return text::toLower(text::trimWhitespace(joined));
}

bool labelMatches(std::string_view a, std::string_view b) { return normLabel(a) == normLabel(b); }

bool titleMatches(std::string_view expected, std::string_view actual) {
  const std::string e = normLabel(expected), a = normLabel(actual);
  if (e.empty() || a.empty()) return false;
  if (e == a) return true;
  const std::string shortExpected = withoutExtension(e);
  // Without the empty check ".numbers" and ".csv" would both shrink to nothing and match.
  return !shortExpected.empty() && shortExpected == withoutExtension(a);
}

}  // namespace lumo::CatchFixSafety
