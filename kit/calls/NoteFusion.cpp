/*
 * Merges the operator's notes with the extracted summary and key numbers into one ordered list of
 * lines. The extracted lines are searched for in the transcript, so each can point to the first
 * segment that contains it; the operator's lines are added without a search.
 */
#include "kit/calls/NoteFusion.hpp"

#include "kit/base/Text.hpp"
#include "kit/calls/CallArtifact.hpp"

namespace lumo {

using namespace text;

std::optional<std::int64_t> SegmentLocator::firstMatch(std::string_view needle,
                                                       const std::vector<CallSegment>& segments) {
  // Only the ends are trimmed, so inner spacing must match exactly. " Friday " becomes "friday"
  // and finds "See you FRIDAY" at its zero-based index.
  const std::string wanted = toLower(trimWhitespace(needle));
  if (wanted.empty()) return std::nullopt;
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (contains(toLower(segments[i].text), wanted)) return static_cast<std::int64_t>(i);
  return std::nullopt;
}

std::vector<FusedLine> NoteFusion::fuse(const std::vector<std::string>& userNotes,
                                        const CallArtifact& extracted,
                                        const std::vector<CallSegment>& segments) {
  std::vector<FusedLine> lines;
  for (const auto& note : userNotes)
    if (auto trimmed = trimWhitespace(note); !trimmed.empty())
      lines.push_back({std::move(trimmed), FusedLine::Origin::human});
  // Trimming here only tests for blankness; the line keeps the summary as extracted.
  if (!trimWhitespace(extracted.summary).empty())
    lines.push_back({extracted.summary, FusedLine::Origin::ai,
                     SegmentLocator::firstMatch(extracted.summary, segments)});
  for (const auto& number : extracted.keyNumbers)
    if (auto trimmed = trimWhitespace(number); !trimmed.empty()) {
      // The search must come before the push, which moves `trimmed` away.
      auto at = SegmentLocator::firstMatch(trimmed, segments);
      lines.push_back({std::move(trimmed), FusedLine::Origin::ai, at});
    }
  return lines;
}

}  // namespace lumo
