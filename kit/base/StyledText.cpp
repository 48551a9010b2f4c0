/*
 * Scans every run without stopping early, so the last one covering the offset wins.
 */
#include "kit/base/StyledText.hpp"

namespace lumo {

TextStyle StyledText::styleAt(std::size_t offset, const TextStyle& base) const {
  TextStyle style = base;
  for (const auto& run : runs) {
    if (offset >= run.begin && offset < run.end) style = run.style;
  }
  return style;
}

}  // namespace lumo
