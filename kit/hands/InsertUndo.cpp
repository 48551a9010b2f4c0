#include "kit/hands/InsertUndo.hpp"

#include <string.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

// Where `needle` occurs in `hay` at a byte offset in [lo, hi] that `acceptable` allows.
// memmem is linear (two-way), so a repetitive field costs no more than a varied one.
bool occursWithin(std::string_view hay, std::string_view needle, std::size_t lo, std::size_t hi,
                  const std::function<bool(std::size_t)>& acceptable) {
  while (lo <= hi && lo + needle.size() <= hay.size()) {
    const std::size_t span = std::min(hay.size(), hi + needle.size()) - lo;
    const void* found = memmem(hay.data() + lo, span, needle.data(), needle.size());
    if (!found) return false;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - hay.data());
    if (acceptable(at)) return true;
    lo = at + 1;
  }
  return false;
}

bool isBoundary(std::string_view s, std::size_t at) {
  return at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

std::size_t scalars(std::string_view s) {
  std::size_t count = 0;
  for (unsigned char c : s) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::optional<InsertUndo::Span> InsertUndo::insertedSpan(std::string_view prior,
                                                         std::string_view current) {
  if (current.size() <= prior.size()) return std::nullopt;
  const std::size_t n = current.size() - prior.size();
  std::size_t pre = 0;
  while (pre < prior.size() && prior[pre] == current[pre]) ++pre;
  std::size_t suf = 0;
  while (suf < prior.size() && prior[prior.size() - 1 - suf] == current[current.size() - 1 - suf])
    ++suf;
  if (pre + suf < prior.size()) return std::nullopt;
  // Every k in [size - suf, pre] splits the same way; take the last one on a boundary.
  for (std::size_t k = pre + 1; k-- > prior.size() - suf;) {
    if (isBoundary(current, k) && isBoundary(current, k + n)) {
      return Span{scalars(current.substr(0, k)), scalars(current.substr(k, n))};
    }
  }
  return std::nullopt;
}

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
  const std::string p = text::nfc(prior), i = text::nfc(inserted), c = text::nfc(current);
  // In characters: current must be exactly prior plus inserted, none merged at a seam.
  const std::vector<std::size_t> priorBounds = text::characterBoundaries(p);
  const std::size_t P = priorBounds.size() - 1;
  const std::size_t I = text::characterCount(i);
  if (I == 0 || text::characterCount(c) != P + I || c.size() != p.size() + i.size()) return false;
  // In bytes: the longest common prefix and suffix must cover prior.
  std::size_t pre = 0;
  while (pre < p.size() && p[pre] == c[pre]) ++pre;
  std::size_t suf = 0;
  while (suf < p.size() && p[p.size() - 1 - suf] == c[c.size() - 1 - suf]) ++suf;
  if (pre + suf < p.size()) return false;
  // Any byte offset k in [P - suf, pre] where current holds inserted is a splice; it must
  // fall between two characters of prior.
  return occursWithin(c, i, p.size() - suf, pre, [&](std::size_t k) {
    return std::binary_search(priorBounds.begin(), priorBounds.end(), k);
  });
}

}  // namespace lumo
