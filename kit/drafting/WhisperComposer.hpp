#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/drafting/SwapComposer.hpp"

namespace lumo {

// The short form of the switch card: where the operator left off and the most pressing
// things they owe in the space.
struct WhisperPayload {
  std::string spaceID;
  std::string display;
  std::optional<std::string> leftOff;      // the cleaned newest usable memory line
  std::vector<StoredCommitment> owedHere;  // at most WhisperComposer::cap
  long long owedCount = 0;                 // everything the operator owes, before the cap
  bool isEmpty = true;                     // no left-off line and nothing owed

  WhisperPayload() = default;
  WhisperPayload(std::string spaceID, std::string display, std::optional<std::string> leftOff,
                 std::vector<StoredCommitment> owedHere, long long owedCount);
  bool operator==(const WhisperPayload&) const = default;
};

struct WhisperComposer {
  static constexpr std::size_t cap = 2;

  // Owed items ("i_owe" only), most pressing first against `today` ("yyyy-MM-dd"): overdue
  // ones, then by due date, dated before undated, ties by description.
  static WhisperPayload derive(const SwapPayload& swap, const std::string& today);
  // One memory line for display: bullet, provenance tag, source-file tag and the
  // "you owe:"/"they owe:" label removed; nullopt when nothing usable is left.
  static std::optional<std::string> cleanMemoryLine(std::string_view line);
};

}  // namespace lumo
