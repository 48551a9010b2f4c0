#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// The order of "most pressing": overdue first, then dated before undated, earlier due
// date first, then description. Dates and descriptions compare as text: code-point order
// of the composed forms, so "é" and "e" + U+0301 compare alike and upper case sorts before
// lower case. A due date equal to today is not overdue. Nothing is parsed.
struct DraftSelection {
  // a < b in that text order.
  static bool textLess(const std::string& a, const std::string& b);
  static bool textEqual(const std::string& a, const std::string& b);
  // Whether a goes before b (a strict weak order, for a stable sort).
  static bool morePressing(const StoredCommitment& a, const StoredCommitment& b,
                           const std::string& today);
  // A stable sort of the list by that order.
  static void sortMostPressingFirst(std::vector<StoredCommitment>& items, const std::string& today);
  // The first of the sorted list; nullopt for an empty one. Filters nothing.
  static std::optional<StoredCommitment> mostPressing(const std::vector<StoredCommitment>& items,
                                                      const std::string& today);
  static bool isOverdue(const StoredCommitment& c, const std::string& today) {
    return c.dueDate && textLess(*c.dueDate, today);
  }
};

}  // namespace lumo
