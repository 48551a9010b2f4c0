/*
 * Ranks commitments by urgency with text comparison alone. morePressing is the one rule, and both
 * the stable sort and the single-pass minimum use it, so mostPressing returns the item that would
 * head the sorted list. This works as date order only when due dates and today share a form that
 * sorts as text, such as 2025-06-01.
 */
#include "kit/drafting/DraftSelection.hpp"

#include <algorithm>

#include "kit/base/Text.hpp"

namespace lumo {

// Plain bytes order is code-point order; only texts beyond ASCII need composing first.
bool DraftSelection::textLess(const std::string& a, const std::string& b) {
  if (text::isAscii(a) && text::isAscii(b)) return a < b;
  return text::nfc(a) < text::nfc(b);
}

bool DraftSelection::textEqual(const std::string& a, const std::string& b) {
  if (a == b) return true;
  // Composing leaves ASCII unchanged, so two different ASCII texts cannot become equal.
  if (text::isAscii(a) && text::isAscii(b)) return false;
  return text::nfc(a) == text::nfc(b);
}

bool DraftSelection::morePressing(const StoredCommitment& a, const StoredCommitment& b,
                                  const std::string& today) {
  const bool aOverdue = isOverdue(a, today);
  const bool bOverdue = isOverdue(b, today);
  // Exactly one is overdue here, so a goes first when it is that one.
  if (aOverdue != bOverdue) return aOverdue;
  if (a.dueDate.has_value() != b.dueDate.has_value()) return a.dueDate.has_value();
  // With today 2025-07-05, a due date of 2025-06-01 leads, then 2025-07-05, then no date.
  if (a.dueDate && !textEqual(*a.dueDate, *b.dueDate)) return textLess(*a.dueDate, *b.dueDate);
  // Full ties give false both ways, which keeps the order strict.
  return textLess(a.description, b.description);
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
