#include "kit/shell/HealthSection.hpp"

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
    const std::string label = item.fixLabel().value_or("Fix");
    section.rows.push_back({tag++, *item.fix, label, label + " — " + item.detail});
  }
  return section;
}

}  // namespace lumo
