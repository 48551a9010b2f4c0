/*
 * Makes drawer rows from nudges and finds the day-card row that a clicked one stands for. Both
 * ways use the same clip and titleMax, so a title can be matched again.
 */
#include "kit/ui-models/NotchRowModel.hpp"

#include <algorithm>

#include "kit/base/Text.hpp"

namespace lumo {

std::vector<NotchBriefRow> NotchRowModel::rows(const std::vector<Item>& items, int max,
                                               const ClauseClip& clip) {
  std::vector<NotchBriefRow> out;
  const std::size_t n = std::min<std::size_t>(items.size(), std::max(max, 0));
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({items[i].space, items[i].company, clip(items[i].clause, titleMax)});
  }
  return out;
}

std::optional<int> NotchRowModel::focusIndex(const std::string& space, const std::string& title,
                                             const std::vector<CardRow>& rows,
                                             const ClauseClip& clip) {
  const auto findRow = [&](auto&& matches) -> std::optional<int> {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].space == space && matches(rows[i])) return static_cast<int>(i);
    }
    return std::nullopt;
  };
  // Exact titles go first, so that a longer clause which merely starts with the title cannot win.
  if (auto i = findRow([&](const CardRow& r) { return clip(r.clause, titleMax) == title; })) {
    return i;
  }
  std::string stem = title;
  // The ellipsis takes several bytes in UTF-8, so its string size is cut, not one character.
  if (text::endsWith(stem, "…")) stem.resize(stem.size() - std::string("…").size());
  if (!stem.empty()) {
    if (auto i = findRow([&](const CardRow& r) { return text::startsWith(r.clause, stem); })) {
      return i;
    }
  }
  // With no match on the words, the first row of the space is taken.
  return findRow([](const CardRow&) { return true; });
}

}  // namespace lumo
