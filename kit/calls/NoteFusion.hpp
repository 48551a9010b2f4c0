#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/calls/CallSegment.hpp"
#include "kit/calls/FusedLine.hpp"

namespace lumo {

struct CallArtifact;

// Finds where in a call something was said.
struct SegmentLocator {
  // The first segment whose lower-cased text contains the trimmed, lower-cased needle;
  // nullopt for a blank needle or no match.
  static std::optional<std::int64_t> firstMatch(std::string_view needle,
                                                const std::vector<CallSegment>& segments);
};

// The call's note lines: the operator's own first, then what the extraction found.
struct NoteFusion {
  // Each non-blank operator line (trimmed, human), then the summary (untrimmed, ai) and
  // each non-blank key number (trimmed, ai), with the segment each was said in.
  // Decisions and commitments never become note lines.
  static std::vector<FusedLine> fuse(const std::vector<std::string>& userNotes,
                                     const CallArtifact& extracted,
                                     const std::vector<CallSegment>& segments);
};

}  // namespace lumo
