#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Json.hpp"

namespace lumo {

// The receipts of one week: what the assistant did for the operator, in total and per
// space. Filled by WeekReviewBuilder; holds whatever it is given or decodes.
struct WeekReview {
  // One space's share of the week.
  struct SpaceRollup {
    std::string space;
    std::string display;
    std::int64_t draftsInserted = 0;
    std::int64_t surfacedForgotten = 0;
    std::int64_t commitmentsCleared = 0;
    std::int64_t callsCaptured = 0;
    std::int64_t callCommitments = 0;  // never a receipt of its own: a call is one
    std::int64_t promisesCaught = 0;
    std::int64_t promisesKept = 0;
    std::int64_t catchesFixed = 0;

    // The seven counts other than callCommitments.
    std::int64_t receipts() const;
    bool operator==(const SpaceRollup&) const = default;
  };

  std::string since;  // inclusive, ISO-8601 UTC
  std::string until;  // exclusive
  std::int64_t draftsInserted = 0;
  std::int64_t surfacedForgotten = 0;
  std::optional<std::int64_t> oldestEvidenceDays;
  std::int64_t commitmentsCleared = 0;
  std::int64_t callsCaptured = 0;
  std::int64_t callCommitments = 0;
  std::int64_t promisesCaught = 0;
  std::int64_t promisesKept = 0;
  std::int64_t catchesFixed = 0;
  std::int64_t totalReceipts = 0;  // as stored, never recomputed here
  std::vector<SpaceRollup> spaces;

  // "Lumo's week — 13 receipts across 4 spaces".
  std::string headline() const;
  bool isEmpty() const { return totalReceipts == 0; }
  bool operator==(const WeekReview&) const = default;
};

// Every key is written (oldestEvidenceDays only when present; receipts never).
void to_json(Json& j, const WeekReview& review);
void to_json(Json& j, const WeekReview::SpaceRollup& rollup);
// Strict: every key but oldestEvidenceDays is required; counts must be JSON integers
// within signed 64 bits. Throws Error otherwise; unknown keys are ignored.
void from_json(const Json& j, WeekReview& review);
void from_json(const Json& j, WeekReview::SpaceRollup& rollup);

// One line of the week card's receipt list.
struct WeekReceiptLine {
  enum class Kind { calls, surfaced, drafts, promises, cleared, catches };

  Kind kind = Kind::calls;
  std::string text;
  std::optional<std::string> attribution;  // which spaces contributed

  bool operator==(const WeekReceiptLine&) const = default;
};

// One call row of the week card.
struct WeekCallReceipt {
  std::string startedAt;  // the call's identity, verbatim
  std::string display;
  std::string text;
  std::int64_t commitments = 0;

  bool operator==(const WeekCallReceipt&) const = default;
};

}  // namespace lumo
