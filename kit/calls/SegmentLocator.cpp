/*
 * Finds a phrase in a call by a linear, case-insensitive search that stops at the first segment
 * containing it.
 */
#include "kit/calls/SegmentLocator.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

std::optional<std::size_t> SegmentLocator::firstMatch(std::string_view needle,
                                                      const std::vector<CallSegment>& segments) {
  const std::string prepared = text::trimWhitespace(text::toLower(needle));
  // An empty string is found in any text, so a blank needle would otherwise match segment 0.
  if (prepared.empty()) return std::nullopt;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (text::toLower(segments[i].text).find(prepared) != std::string::npos) return i;
  }
  return std::nullopt;
}

}  // namespace lumo
