/*
 * Decides whether two spellings mean the same name by reducing both to a key and comparing the
 * keys. `resolve` normalizes the name and each known name, splits the keys into characters and
 * hands them to `charactersMatch`, which `keysMatch` also uses, so both apply one rule. Lengths
 * and distances are counted in characters, not bytes, so an accented letter weighs the same as a
 * plain one.
 */
#include "kit/extraction/EntityResolver.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <algorithm>
#include <numeric>
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

using Characters = std::vector<std::string>;

// The word boundaries make the difference between "falcon 2.1", which loses its number, and
// "falcon2", which keeps it because no boundary lies between the letter and the digit.
const Regex& freeStandingNumber() {
  static const Regex regex(R"(\bv?\d+(\.\d+)?\b)");
  return regex;
}

// Keeps two rows of the edit table instead of all of it: `previous` holds the cost of turning the
// first i - 1 characters of `a` into each beginning of `b`.
std::size_t distance(const Characters& a, const Characters& b) {
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  std::iota(previous.begin(), previous.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  // The swap leaves the last finished row in `previous`. When `a` is empty this is still the
  // initial row, so "" against "abc" gives 3.
  return previous[b.size()];
}

bool beginsWith(const Characters& whole, const Characters& start) {
  return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

}  // namespace

std::string EntityResolver::normalize(std::string_view name) {
  // Lower-casing comes before the number pattern, which knows only a small "v"; the other way
  // round "V3" would stay in the key.
  const std::string lowered = text::toLower(name);
  // Names come from model replies and hand-edited headers: a pattern that runs out of
  // time or backtracking room leaves the numbers in rather than fail.
  const std::string spaced =
      freeStandingNumber().tryReplaceAll(lowered, " ", kUntrustedRegexLimitMs).value_or(lowered);
  const auto in = icu::UnicodeString::fromUTF8(spaced);
  icu::UnicodeString key;
  // Steps by code point, not by UTF-16 unit, so a letter stored as a surrogate pair is classified
  // whole.
  for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
    const UChar32 c = in.char32At(i);
    if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) key.append(c);
  }
  std::string out;
  key.toUTF8String(out);
  // Canonically equivalent spellings (precomposed or not) must give one key.
  return text::nfc(out);
}

namespace {

bool charactersMatch(const Characters& n, const Characters& c) {
  // Without this, two names made only of numbers, such as "2024" and "1999", would both have an
  // empty key and count as equal.
  if (c.empty() || n.empty()) return false;
  if (c == n) return true;
  if (c.size() >= 4 && n.size() >= 4 && (beginsWith(c, n) || beginsWith(n, c))) return true;
  // The sizes are unsigned, so the smaller is taken from the larger. The distance can't be less
  // than this gap, so a gap above 2 rules out a match before the table is computed.
  const std::size_t gap = c.size() > n.size() ? c.size() - n.size() : n.size() - c.size();
  return c.size() >= 5 && n.size() >= 5 && gap <= 2 && distance(c, n) <= 2;
}

}  // namespace

std::string EntityResolver::resolve(const std::string& name,
                                    const std::vector<std::string>& known) {
  const Characters n = text::characters(normalize(name));
  if (n.size() < 3) return name;
  for (const auto& k : known) {
    if (charactersMatch(n, text::characters(normalize(k)))) return k;
  }
  return name;
}

bool EntityResolver::keysMatch(const std::vector<std::string>& key,
                               const std::vector<std::string>& knownKey) {
  return charactersMatch(key, knownKey);
}

std::size_t EntityResolver::editDistance(std::string_view a, std::string_view b) {
  return distance(text::characters(a), text::characters(b));
}

}  // namespace lumo
