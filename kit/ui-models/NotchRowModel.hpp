#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// One row of the drawer.
struct NotchBriefRow {
  std::string space;
  std::string company;
  std::string title;
  std::string line() const { return company.empty() ? title : company + " · " + title; }
  bool operator==(const NotchBriefRow&) const = default;
};

// The display form of a commitment's text at most `max` characters long; the obligations
// engine owns the rule so rows and the day card clip alike.
using ClauseClip = std::function<std::string(const std::string& clause, int max)>;

struct NotchRowModel {
  struct Item {
    std::string space;
    std::string company;
    std::string clause;
  };
  struct CardRow {
    std::string space;
    std::string clause;
  };
  static constexpr int titleMax = 60;

  // The first `max` items in order (none for a negative max).
  static std::vector<NotchBriefRow> rows(const std::vector<Item>& items, int max,
                                         const ClauseClip& clip);
  // The day-card row a clicked drawer row stands for; none when no row has that space.
  static std::optional<int> focusIndex(const std::string& space, const std::string& title,
                                       const std::vector<CardRow>& rows, const ClauseClip& clip);
};

}  // namespace lumo
