#include "kit/hands/InsertUndo.hpp"

#include <algorithm>
#include <vector>

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

using Graphemes = std::vector<std::string>;

// Whether `needle` occurs in `hay` starting at a position in [lo, hi] (Knuth–Morris–Pratt,
// so a repetitive field costs no more than a varied one).
bool occursStartingWithin(const Graphemes& hay, const Graphemes& needle, std::size_t lo,
                          std::size_t hi) {
  const std::size_t n = needle.size();
  std::vector<std::size_t> fail(n, 0);
  for (std::size_t i = 1, k = 0; i < n; ++i) {
    while (k > 0 && needle[i] != needle[k]) k = fail[k - 1];
    if (needle[i] == needle[k]) ++k;
    fail[i] = k;
  }
  const std::size_t end = std::min(hay.size(), hi + n);
  for (std::size_t i = lo, k = 0; i < end; ++i) {
    while (k > 0 && hay[i] != needle[k]) k = fail[k - 1];
    if (hay[i] == needle[k]) ++k;
    if (k == n) return true;  // starts at i + 1 - n, within [lo, hi] by the bounds above
  }
  return false;
}

}  // namespace

InsertUndo::Decision InsertUndo::decide(const std::optional<std::string>& priorText,
                                        const std::string& insertedText,
                                        const std::optional<std::string>& currentText) {
  if (insertedText.empty()) return Decision::refuse("nothing was inserted");
  if (!currentText) return Decision::refuse("the field can't be read anymore");
  const std::string prior = priorText.value_or("");
  if (text::nfc(*currentText) == text::nfc(prior)) {
    return Decision::refuse("what Lumo typed is already gone");
  }
  if (isSingleSplice(prior, insertedText, *currentText)) return Decision::restore(prior);
  return Decision::refuse("the field changed since Lumo typed");
}

bool InsertUndo::isSingleSplice(std::string_view prior, std::string_view inserted,
                                std::string_view current) {
  const Graphemes p = text::characters(text::nfc(prior));
  const Graphemes i = text::characters(text::nfc(inserted));
  const Graphemes c = text::characters(text::nfc(current));
  const std::size_t P = p.size(), I = i.size();
  if (I == 0 || c.size() != P + I) return false;
  std::size_t pre = 0;
  while (pre < P && p[pre] == c[pre]) ++pre;
  std::size_t suf = 0;
  while (suf < P && p[P - 1 - suf] == c[c.size() - 1 - suf]) ++suf;
  if (pre + suf < P) return false;
  const std::size_t lo = P - suf;  // pre + suf >= P keeps this within [0, pre]
  return occursStartingWithin(c, i, lo, pre);
}

}  // namespace lumo
