#pragma once
#include <string>
#include <vector>
#include "kit/shell/HealthEngine.hpp"

namespace lumo {

// The status menu's health section for one evaluation: a header, one row per issue with a
// fix (while tags 911-918 last) and a closing separator (919). The app only draws it.
struct HealthSection {
  static constexpr int headerTag = 910;
  static constexpr int firstFixTag = 911;
  static constexpr int lastFixTag = 918;
  static constexpr int separatorTag = 919;

  struct FixRow {
    int tag = 0;
    HealthFixAction fix = HealthFixAction::setAPIKey;
    std::string label;  // drawn emphasised: the leading part of `title`
    std::string title;  // label + " — " + detail
    bool operator==(const FixRow&) const = default;
  };

  std::string header;     // "●" + " " + summary
  bool anyIssue = false;  // amber dot; green otherwise
  std::string tooltip;    // "<title>: <detail>" per item, one per line
  std::vector<FixRow> rows;

  static HealthSection build(const std::vector<HealthItem>& items);
  static bool isHealthTag(int tag) { return tag >= headerTag && tag <= separatorTag; }
};

}  // namespace lumo
