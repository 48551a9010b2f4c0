#include "kit/drafting/WhisperComposer.hpp"

#include "kit/drafting/DraftSelection.hpp"
#include "kit/obligations/ObligationRouter.hpp"

#include <algorithm>

#include "kit/base/Text.hpp"

namespace lumo {
using namespace text;

WhisperPayload::WhisperPayload(std::string spaceID, std::string display,
                               std::optional<std::string> leftOff,
                               std::vector<StoredCommitment> owedHere, long long owedCount)
    : spaceID(std::move(spaceID)),
      display(std::move(display)),
      leftOff(std::move(leftOff)),
      owedHere(std::move(owedHere)),
      owedCount(owedCount),
      isEmpty(!this->leftOff.has_value() && owedCount == 0) {}

namespace {

// Drops a case-insensitive label ("you owe:") from the front, by its character count.
bool dropLabel(std::string& line, std::string_view label) {
  if (!startsWith(toLower(prefix(line, label.size())), label)) return false;
  line = trimBlanks(suffix(line, characterCount(line) - label.size()));
  return true;
}

}  // namespace

WhisperPayload WhisperComposer::derive(const SwapPayload& swap, const std::string& today) {
  std::vector<StoredCommitment> owed;
  for (const auto& c : swap.openCommitments) {
    if (c.direction == "i_owe") owed.push_back(c);
  }
  DraftSelection::sortMostPressingFirst(owed, today);
  std::optional<std::string> leftOff;
  for (auto it = swap.recentMemory.rbegin(); it != swap.recentMemory.rend() && !leftOff; ++it) {
    leftOff = cleanMemoryLine(*it);
  }
  const auto owedCount = static_cast<long long>(owed.size());
  if (owed.size() > cap) owed.resize(cap);
  return WhisperPayload(swap.spaceID, swap.display, std::move(leftOff), std::move(owed), owedCount);
}

std::optional<std::string> WhisperComposer::cleanMemoryLine(std::string_view raw) {
  std::string line(raw);
  if (startsWith(line, "- ")) line.erase(0, 2);
  if (const auto tag = line.rfind("⟨"); tag != std::string::npos) line.erase(tag);
  if (startsWith(line, "[")) {
    if (const auto close = line.find(']'); close != std::string::npos) line.erase(0, close + 1);
  }
  line = trimBlanks(line);
  if (!dropLabel(line, "you owe:")) dropLabel(line, "they owe:");
  if (line.empty()) return std::nullopt;
  const auto lower = toLower(line);
  if (contains(lower, "empty memory template") || contains(lower, "unfilled section header")) {
    return std::nullopt;
  }
  return line;
}

std::string WhisperComposer::renderPlain(const WhisperPayload& w) {
  if (w.isEmpty) return "In " + w.display + " \u2014 a fresh space, nothing left open.";
  std::string out;
  if (w.leftOff) out += "Left off: " + *w.leftOff + "\n";
  for (const auto& c : w.owedHere) {
    out += "You owe here: " + c.description;
    if (c.dueDate) out += " (due " + *c.dueDate + ")";
    out += "\n";
  }
  const long long more = w.owedCount - static_cast<long long>(w.owedHere.size());
  if (more > 0) out += "  +" + std::to_string(more) + " more you owe here\n";
  return out;
}

namespace {

WhisperAction actionFor(const ObligationAction& routed) {
  switch (routed.kind) {
    case ObligationAction::Case::draftReply:
      return WhisperAction::draft(routed.space);
    case ObligationAction::Case::openContext:
      return WhisperAction::openContext(routed.space);
    case ObligationAction::Case::startWithScaffold:
      return WhisperAction::startWithScaffold(routed.space);
    case ObligationAction::Case::blockTime:
      return WhisperAction::blockTime(routed.space);
    case ObligationAction::Case::showEvidence:
      break;
  }
  return WhisperAction::showEvidence(routed.space);
}

}  // namespace

WhisperCTA WhisperComposer::cta(const WhisperPayload& w, bool hasDraftTarget,
                                const std::vector<std::string>& people) {
  if (w.owedCount > 0 && !w.owedHere.empty()) {
    const auto& top = w.owedHere.front();
    ObligationSignals signals;
    signals.description = top.description;
    signals.direction = top.direction;
    signals.source = top.source;
    signals.sourceFile = top.sourceFile;
    signals.people = people;
    signals.spaceDisplay = w.display;
    const auto routed = ObligationRouter::route(signals, w.spaceID, true);
    const bool draftWithoutTarget =
        routed.action.kind == ObligationAction::Case::draftReply && !hasDraftTarget;
    if (!draftWithoutTarget) return WhisperCTA{actionFor(routed.action), routed.title};
  }
  return WhisperCTA{WhisperAction::showEvidence(w.spaceID), "Show me \u21A9"};
}

std::optional<std::string> WhisperRecall::menuTitle() const {
  if (!swap) return std::nullopt;
  return "Reopen last whisper \u2014 " + swap->display;
}

void WhisperRecall::remember(const SwapPayload& newSwap, const WhisperPayload& whisper,
                             double newConfidence) {
  if (whisper.isEmpty) return;
  swap = newSwap;
  confidence = newConfidence;
}

}  // namespace lumo
