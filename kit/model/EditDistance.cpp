#include "kit/model/EditDistance.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

using Characters = std::vector<std::uint32_t>;

// Each character as a number shared by every canonically equivalent form ("é" precomposed
// and "e" + combining acute), so the table compares numbers, not strings.
class CharacterIds {
 public:
  Characters of(std::string_view s) {
    Characters out;
    for (const std::string& c : text::characters(s)) {
      // An ASCII character is its own canonical form and its own number.
      if (c.size() == 1 && static_cast<unsigned char>(c[0]) < 0x80) {
        out.push_back(static_cast<unsigned char>(c[0]));
        continue;
      }
      const auto id = static_cast<std::uint32_t>(0x80 + ids_.size());
      out.push_back(ids_.try_emplace(text::nfc(c), id).first->second);
    }
    return out;
  }

 private:
  std::unordered_map<std::string, std::uint32_t> ids_;
};

// The distance when it is at most `bound`, else some value above it: a path that cheap
// never leaves the cells within `bound` of the diagonal, so only those are filled.
std::int64_t withinBound(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                         std::int64_t bound) {
  const auto n = static_cast<std::int64_t>(a.size());
  const auto m = static_cast<std::int64_t>(b.size());
  const std::int64_t over = bound + 1;
  std::vector<std::int64_t> previous(m + 2, over), current(m + 2, over);
  for (std::int64_t j = 0; j <= std::min(m, bound); ++j) previous[j] = j;
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int64_t lo = std::max<std::int64_t>(1, i - bound);
    const std::int64_t hi = std::min(m, i + bound);
    current[lo - 1] = lo == 1 && i <= bound ? i : over;
    for (std::int64_t j = lo; j <= hi; ++j) {
      const std::int64_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({current[j - 1] + 1, previous[j] + 1, substitution, over});
    }
    current[hi + 1] = over;  // the next row reads one cell past this row's band
    std::swap(previous, current);
  }
  return previous[m];
}

}  // namespace

// The cost follows the texts' lengths times their distance, not the product of their
// lengths: a long reply typed as drafted (or edited in a few places) is measured in one
// pass, where a full table over two 100 KB texts took minutes.
std::int64_t EditDistance::levenshtein(std::string_view a, std::string_view b) {
  CharacterIds ids;
  const Characters left = ids.of(a);
  const Characters right = ids.of(b);
  // What both share at either end costs no edit.
  std::size_t start = 0;
  while (start < left.size() && start < right.size() && left[start] == right[start]) ++start;
  std::size_t leftEnd = left.size(), rightEnd = right.size();
  while (leftEnd > start && rightEnd > start && left[leftEnd - 1] == right[rightEnd - 1]) {
    --leftEnd;
    --rightEnd;
  }
  const std::span<const std::uint32_t> x(left.data() + start, leftEnd - start);
  const std::span<const std::uint32_t> y(right.data() + start, rightEnd - start);
  if (x.empty()) return static_cast<std::int64_t>(y.size());
  if (y.empty()) return static_cast<std::int64_t>(x.size());
  const auto longer = static_cast<std::int64_t>(std::max(x.size(), y.size()));
  const auto gap =
      static_cast<std::int64_t>(std::max(x.size(), y.size()) - std::min(x.size(), y.size()));
  // The band doubles until the distance fits in it; a band as wide as the longer text is
  // the whole table.
  for (std::int64_t bound = std::max<std::int64_t>(gap, 32);; bound *= 2) {
    if (bound >= longer) return withinBound(x, y, longer);
    const std::int64_t distance = withinBound(x, y, bound);
    if (distance <= bound) return distance;
  }
}

}  // namespace lumo
