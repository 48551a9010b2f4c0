#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/calls/CallSegment.hpp"

namespace lumo {

// Finds where in a call a phrase was said.
struct SegmentLocator {
  // The index of the first segment whose lower-cased text contains the lower-cased, trimmed
  // needle; nullopt for a blank needle or no match.
  static std::optional<std::size_t> firstMatch(std::string_view needle,
                                               const std::vector<CallSegment>& segments);
};

}  // namespace lumo
