#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Json.hpp"

namespace lumo {

// The three framings of a status recap.
enum class RecapSegment { clientStatus, standup, studyReview };

inline constexpr std::array<RecapSegment, 3> allRecapSegments = {
    RecapSegment::clientStatus, RecapSegment::standup, RecapSegment::studyReview};
std::string toString(RecapSegment segment);  // the raw value, "clientStatus" …
std::optional<RecapSegment> recapSegmentFromRaw(std::string_view raw);
// Lower case, for titles: "client status", "standup summary", "study review".
std::string label(RecapSegment segment);

// yyyy-MM-dd days; both are inside the period.
struct RecapPeriod {
  std::string start;
  std::string end;
  bool operator==(const RecapPeriod&) const = default;
};

struct RecapItem {
  std::string description;
  std::optional<std::string> dueDate;    // absent for delivered items
  std::optional<std::string> direction;  // "i_owe" open, "they_owe" waiting, absent delivered
  bool operator==(const RecapItem&) const = default;
};

// One space's recap over a period: delivered, still owed, waiting on others.
struct RecapArtifact {
  struct PreviewCard {
    std::string title;     // "<display> — <label>"
    std::string subtitle;  // "<start> → <end>"
    std::int64_t deliveredCount = 0;
    std::int64_t openCount = 0;
    std::int64_t waitingCount = 0;
    std::string body;  // the rendered recap
    bool operator==(const PreviewCard&) const = default;
  };

  std::string spaceID;
  std::string display;
  RecapSegment segment = RecapSegment::clientStatus;
  RecapPeriod period;
  std::vector<RecapItem> delivered;
  std::vector<RecapItem> open;
  std::vector<RecapItem> waiting;
  std::int64_t touches = 0;  // the caller's activity count

  // No items at all; touches do not count.
  bool isEmpty() const { return delivered.empty() && open.empty() && waiting.empty(); }
  PreviewCard previewCard() const;
  bool operator==(const RecapArtifact&) const = default;
};

void to_json(Json& j, const RecapPeriod& p);
void to_json(Json& j, const RecapItem& i);
void to_json(Json& j, const RecapArtifact& a);
// Strict: every key is required (an item's dueDate and direction may be missing or null);
// an unknown segment or a mistyped value throws Error.
void from_json(const Json& j, RecapPeriod& p);
void from_json(const Json& j, RecapItem& i);
void from_json(const Json& j, RecapArtifact& a);

}  // namespace lumo
