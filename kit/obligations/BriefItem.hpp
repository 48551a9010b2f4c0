#pragma once
#include <optional>
#include <string>

#include "kit/base/StyledText.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/perception/JournalCitation.hpp"

namespace lumo {

// Where in a call an item was said.
struct BriefCallOrigin {
  std::string file;  // the call record's file name in the call history
  std::optional<int> segmentIndex;
  std::string dateText;  // the call chip's caption: "Jul 16", or "call" when the name has no date
  bool operator==(const BriefCallOrigin&) const = default;
};

// One row of a card. The first six fields are fixed when the row is made; the rest may be
// filled in later by a builder that learns more (the day card's evidence pass).
struct BriefItem {
  std::string space;
  std::string description;                // verbatim; with `space` it is the commitment key
  std::string company;                    // the space's display name
  StyledText body;                        // runs override the row-body style; no runs draw it plain
  std::string dateText;                   // empty: no date part
  std::string reason;                     // added to the tooltip under the description
  std::optional<std::string> provenance;  // the chip's caption; absent: from the citation
  std::optional<JournalCitation> citation;
  std::optional<LastContext> lastContext;
  std::optional<std::string> evidenceAt;
  std::optional<std::string> actLabel;
  std::optional<BriefCallOrigin> callOrigin;
  std::string direction = "i_owe";  // or "they_owe"

  std::string key() const { return space + "|" + description; }
  std::string actText() const { return actLabel.value_or("Draft \u21a9"); }
  std::string tooltip() const {
    return reason.empty() ? description : description + "\n\n" + reason;
  }
};

// The caption of an evidence chip: the application and the quote's "MMM d" date, or the
// application alone when the time does not read.
std::string captionFrom(const JournalCitation& citation);

// A row body in the day card's own style (13.5 pt, white at 0.92): the plain text.
StyledText attributedBody(const std::string& text);

}  // namespace lumo
