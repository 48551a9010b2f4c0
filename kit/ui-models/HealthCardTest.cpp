/*
 * Checks the health card's headline, labels, primary rule and row styling on hand-made items. Most
 * expectations reuse the item's own detail or fix label, so they pin how the parts are joined and
 * not the wording of those parts.
 */
#include "kit/ui-models/HealthCard.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Makes a broken item in which only the id, title and fix vary; the detail is the same for all.
HealthItem item(HealthCheckID id, const std::string& title, std::optional<HealthFixAction> fix) {
  HealthItem i;
  i.id = id;
  i.state = HealthState::broken;
  i.title = title;
  i.detail = "Lumo can't read Numbers's numbers until Numbers is allowed under Lumo.";
  i.fix = fix;
  return i;
}

TEST(HealthCard, HeadlinesNameOneCheckByItsTitleAndCountMore) {
  const auto automation =
      item(HealthCheckID::automation, "Automation", HealthFixAction::openAutomationSettings);
  const auto calls = item(HealthCheckID::callCapture, "Call capture", std::nullopt);
  struct Case {
    std::vector<HealthItem> items;
    std::string headline;
  };
  // An empty list takes the counting branch and reads "0 things broke"; only a list of exactly one
  // names its check.
  const std::vector<Case> cases = {
      {{automation}, "Lumo needs a hand \u2014 automation broke"},
      {{calls}, "Lumo needs a hand \u2014 call capture broke"},
      {{automation, calls}, "Lumo needs a hand \u2014 2 things broke"},
      {{}, "Lumo needs a hand \u2014 0 things broke"},
  };
  for (const auto& c : cases) EXPECT_EQ(HealthCard::headline(c.items), c.headline);
  EXPECT_EQ(HealthCard::accessibilityLabel({automation}),
            "Lumo needs a hand \u2014 automation broke. Automation: " + automation.detail);
}

TEST(HealthCard, TheFirstChecksButtonsArePrimaryAndTheTitleIsBold) {
  const auto a = item(HealthCheckID::brain, "Brain", HealthFixAction::setAPIKey);
  const auto b = item(HealthCheckID::journal, "Journal", HealthFixAction::resumeWatching);
  // Shares its id with the first item but not its title, which shows that the primary rule
  // compares ids.
  const auto a2 = item(HealthCheckID::brain, "Brain again", HealthFixAction::setAPIKey);
  const std::vector<HealthItem> items = {a, b, a2};
  EXPECT_TRUE(HealthCard::isPrimary(items, a));
  EXPECT_FALSE(HealthCard::isPrimary(items, b));
  EXPECT_TRUE(HealthCard::isPrimary(items, a2));
  EXPECT_EQ(HealthCard::buttonLabel(a), *a.fixLabel() + " \u2014 Brain");
  // Without a fix the label is empty, not a dash followed by the title.
  EXPECT_EQ(HealthCard::buttonLabel(item(HealthCheckID::brain, "Brain", std::nullopt)), "");

  const auto row = HealthCard::rowText(a, 12.5);
  EXPECT_EQ(row.text, "Brain \u2014 " + a.detail);
  EXPECT_EQ(row.styleAt(0).weight, FontWeight::semibold);
  // "Brain" fills bytes 0 to 4 and a space byte 5, so byte 6 is the first of the dash, already
  // past the bold title.
  EXPECT_EQ(row.styleAt(6).weight, FontWeight::regular);
  EXPECT_EQ(row.styleAt(6).color, PaletteColor::white82);
}

}  // namespace
}  // namespace lumo
