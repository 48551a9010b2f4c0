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

// The whisper's one button. Its cases match ObligationAction's one to one, a reply
// becoming a draft; each carries the space id.
struct WhisperAction {
  enum class Case { draft, openContext, startWithScaffold, blockTime, showEvidence };
  Case kind = Case::showEvidence;
  std::string space;

  static WhisperAction draft(std::string space) { return {Case::draft, std::move(space)}; }
  static WhisperAction openContext(std::string space) {
    return {Case::openContext, std::move(space)};
  }
  static WhisperAction startWithScaffold(std::string space) {
    return {Case::startWithScaffold, std::move(space)};
  }
  static WhisperAction blockTime(std::string space) { return {Case::blockTime, std::move(space)}; }
  static WhisperAction showEvidence(std::string space) {
    return {Case::showEvidence, std::move(space)};
  }
  static WhisperAction openDay(std::string space) { return showEvidence(std::move(space)); }

  bool operator==(const WhisperAction&) const = default;
};

struct WhisperCTA {
  WhisperAction action;
  std::string title;
  bool operator==(const WhisperCTA&) const = default;
};

// The last whisper shown, so the menu can reopen it. Kept in memory only.
struct WhisperRecall {
  std::optional<SwapPayload> swap;
  double confidence = 0;

  bool isRecallable() const { return swap.has_value(); }
  // "Reopen last whisper — <display>" while a swap is held.
  std::optional<std::string> menuTitle() const;
  // An empty whisper leaves what is held; any other replaces it.
  void remember(const SwapPayload& swap, const WhisperPayload& whisper, double confidence);

  bool operator==(const WhisperRecall&) const = default;
};

struct WhisperComposer {
  static constexpr std::size_t cap = 2;

  // Owed items ("i_owe" only), most pressing first against `today` ("yyyy-MM-dd"): overdue
  // ones, then by due date, dated before undated, ties by description.
  static WhisperPayload derive(const SwapPayload& swap, const std::string& today);
  // One memory line for display: bullet, provenance tag, source-file tag and the
  // "you owe:"/"they owe:" label removed; nullopt when nothing usable is left.
  static std::optional<std::string> cleanMemoryLine(std::string_view line);
  // "Left off: …", "You owe here: …" lines and the overflow count, each ending in a line
  // feed; for an empty whisper the one fresh-space sentence.
  static std::string renderPlain(const WhisperPayload& whisper);
  // The routed button of the most pressing owed item; "Show me ↩" when nothing is owed or
  // a reply has no draft target.
  static WhisperCTA cta(const WhisperPayload& whisper, bool hasDraftTarget,
                        const std::vector<std::string>& people);
};

}  // namespace lumo
