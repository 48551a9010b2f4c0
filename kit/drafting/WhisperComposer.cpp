#include "kit/drafting/WhisperComposer.hpp"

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

bool morePressing(const StoredCommitment& a, const StoredCommitment& b, const std::string& today) {
  const bool aOverdue = a.dueDate && *a.dueDate < today;
  const bool bOverdue = b.dueDate && *b.dueDate < today;
  if (aOverdue != bOverdue) return aOverdue;
  if (a.dueDate && b.dueDate) {
    if (*a.dueDate != *b.dueDate) return *a.dueDate < *b.dueDate;
    return a.description < b.description;
  }
  if (a.dueDate.has_value() != b.dueDate.has_value()) return a.dueDate.has_value();
  return a.description < b.description;
}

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
  std::stable_sort(owed.begin(), owed.end(),
                   [&](const auto& a, const auto& b) { return morePressing(a, b, today); });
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

}  // namespace lumo
