#include "kit/model/EditDistance.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// Each character in its NFC form, so canonically equivalent ones compare equal.
std::vector<std::string> canonicalCharacters(std::string_view s) {
  std::vector<std::string> chars = text::characters(s);
  for (auto& c : chars) c = text::nfc(c);
  return chars;
}

}  // namespace

std::int64_t EditDistance::levenshtein(std::string_view a, std::string_view b) {
  const std::vector<std::string> left = canonicalCharacters(a);
  const std::vector<std::string> right = canonicalCharacters(b);
  if (left.empty()) return static_cast<std::int64_t>(right.size());
  if (right.empty()) return static_cast<std::int64_t>(left.size());
  std::vector<std::int64_t> previous(right.size() + 1);
  std::vector<std::int64_t> current(right.size() + 1);
  for (std::size_t j = 0; j <= right.size(); ++j) previous[j] = static_cast<std::int64_t>(j);
  for (std::size_t i = 1; i <= left.size(); ++i) {
    current[0] = static_cast<std::int64_t>(i);
    for (std::size_t j = 1; j <= right.size(); ++j) {
      const std::int64_t substitution = previous[j - 1] + (left[i - 1] == right[j - 1] ? 0 : 1);
      current[j] = std::min({current[j - 1] + 1, previous[j] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[right.size()];
}

}  // namespace lumo
