/*
 * Builds the health card's strings from a list of items, each function working from its arguments
 * alone. The spoken label starts with the visible headline, so a change there alters both.
 */
#include "kit/ui-models/HealthCard.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

std::string HealthCard::headline(const std::vector<HealthItem>& items) {
  std::string out = "Lumo needs a hand \u2014 ";
  // The whole title is lowered, so "Call capture" reads "call capture broke".
  if (items.size() == 1) return out + text::toLower(items.front().title) + " broke";
  return out + std::to_string(items.size()) + " things broke";
}

StyledText HealthCard::rowText(const HealthItem& item, double size) {
  StyledText out;
  out.text = item.title + " \u2014 " + item.detail;
  out.runs.push_back({0, out.text.size(), {size, FontWeight::regular, PaletteColor::white82}});
  // Overlaps the run above and must come after it: the later run decides the title's weight.
  // Lengths are in bytes.
  out.runs.push_back({0, item.title.size(), {size, FontWeight::semibold, PaletteColor::white82}});
  return out;
}

bool HealthCard::isPrimary(const std::vector<HealthItem>& items, const HealthItem& item) {
  return !items.empty() && item.id == items.front().id;
}

std::string HealthCard::buttonLabel(const HealthItem& item) {
  const auto fix = item.fixLabel();
  return fix ? *fix + " \u2014 " + item.title : std::string();
}

std::string HealthCard::accessibilityLabel(const std::vector<HealthItem>& items) {
  auto out = headline(items);
  for (const auto& item : items) out += ". " + item.title + ": " + item.detail;
  return out;
}

}  // namespace lumo
