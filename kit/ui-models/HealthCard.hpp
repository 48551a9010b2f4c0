#pragma once
#include <string>
#include <vector>

#include "kit/base/StyledText.hpp"
#include "kit/shell/HealthEngine.hpp"

namespace lumo {

// The texts of the card that says a check broke and offers each fix in one click.
struct HealthCard {
  static constexpr const char* footer =
      "esc to dismiss \u00b7 the tray keeps the full health strip";

  // "Lumo needs a hand — automation broke" for one item, "… — 2 things broke" otherwise.
  static std::string headline(const std::vector<HealthItem>& items);
  // "<title> — <detail>", the title semibold, at `size` in the row white.
  static StyledText rowText(const HealthItem& item, double size);
  // The first check's buttons are the primary ones.
  static bool isPrimary(const std::vector<HealthItem>& items, const HealthItem& item);
  // "<fix label> — <title>"; empty without a fix.
  static std::string buttonLabel(const HealthItem& item);
  // The headline, then ". <title>: <detail>" for each item.
  static std::string accessibilityLabel(const std::vector<HealthItem>& items);
};

}  // namespace lumo
