/*
 * Reduces a label to its comparison key in one pass over the lower-cased UTF-8 text.
 */
#include "kit/catch/LineItem.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "kit/base/Text.hpp"

namespace lumo {

std::string LineItem::normLabel() const {
  const std::string lower = text::toLower(label);
  std::string out;
  bool pendingSpace = false;
  const auto length = static_cast<std::int32_t>(lower.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(lower.data(), i, length, c);
    // U8_NEXT gives a negative c for ill-formed bytes, which then separate words as punctuation
    // does.
    const bool kept = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    if (!kept) {
      // Nothing is pending before the first kept character, and a trailing space is never written.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out.append(lower, start, i - start);
  }
  return out;
}

}  // namespace lumo
