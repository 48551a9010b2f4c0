#include "kit/shell/HealthSection.hpp"

#include <algorithm>

namespace lumo {

HealthSection HealthSection::build(const std::vector<HealthItem>& items) {
  HealthSection section;
  section.header = "● " + HealthEngine::summary(items);
  int tag = firstFixTag;
  for (const HealthItem& item : items) {
    if (!section.tooltip.empty()) section.tooltip += "\n";
    section.tooltip += item.title + ": " + item.detail;
    if (item.state == HealthState::ok) continue;
    section.anyIssue = true;
    if (!item.fix || tag > lastFixTag) continue;
    // One row per fix: two checks cured by the same action (Accessibility off stalls the
    // journal too) would list the same button twice.
    const bool listed = std::any_of(section.rows.begin(), section.rows.end(),
                                    [&](const FixRow& row) { return row.fix == *item.fix; });
    if (listed) continue;
    const std::string label = item.fixLabel().value_or("Fix");
    section.rows.push_back({tag++, *item.fix, label, label + " — " + item.detail});
  }
  return section;
}

}  // namespace lumo
