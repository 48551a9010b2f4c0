#include "kit/drafting/DraftSelection.hpp"

#include <algorithm>

namespace lumo {

bool DraftSelection::morePressing(const StoredCommitment& a, const StoredCommitment& b,
                                  const std::string& today) {
  const bool aOverdue = isOverdue(a, today);
  const bool bOverdue = isOverdue(b, today);
  if (aOverdue != bOverdue) return aOverdue;
  if (a.dueDate.has_value() != b.dueDate.has_value()) return a.dueDate.has_value();
  if (a.dueDate && *a.dueDate != *b.dueDate) return *a.dueDate < *b.dueDate;
  return a.description < b.description;
}

void DraftSelection::sortMostPressingFirst(std::vector<StoredCommitment>& items,
                                           const std::string& today) {
  std::stable_sort(items.begin(), items.end(),
                   [&](const auto& a, const auto& b) { return morePressing(a, b, today); });
}

std::optional<StoredCommitment> DraftSelection::mostPressing(
    const std::vector<StoredCommitment>& items, const std::string& today) {
  if (items.empty()) return std::nullopt;
  // The first of a stable sort is the first minimum: one pass, no copy of the list.
  const auto best = std::min_element(items.begin(), items.end(), [&](const auto& a, const auto& b) {
    return morePressing(a, b, today);
  });
  return *best;
}

}  // namespace lumo
