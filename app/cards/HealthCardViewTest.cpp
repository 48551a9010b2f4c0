/*
 * Builds health cards from hand-made broken items and checks what they expose: the spoken name,
 * the fix buttons with their styles, and the callbacks a click runs. The first card mixes items
 * with and without a fix; the second holds a single item, which changes the heading's wording.
 */
#include "app/cards/HealthCardView.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "app/island/PillButton.hpp"
#include "app/island/PngFiles.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// The state is fixed to broken; passing std::nullopt as the fix gives a row without a button.
HealthItem item(HealthCheckID id, const std::string& title, const std::string& detail,
                std::optional<HealthFixAction> fix) {
  HealthItem i;
  i.id = id;
  i.state = HealthState::broken;
  i.title = title;
  i.detail = detail;
  i.fix = fix;
  return i;
}

TEST(HealthCardView, OneRowPerCheckAndEachFixInOneClick) {
  test::qtApp();
  const std::vector<HealthItem> items = {
      item(HealthCheckID::brain, "Brain", "no model key \u2014 drafts are off",
           HealthFixAction::setAPIKey),
      item(HealthCheckID::journal, "Journal", "nothing written for an hour",
           HealthFixAction::resumeWatching),
      item(HealthCheckID::callCapture, "Call capture", "the microphone is off", std::nullopt),
  };
  // Both callbacks append to this one log, so it records their order as well as their calls.
  std::vector<std::string> log;
  HealthCardView card(
      items, [&](HealthFixAction fix) { log.push_back(std::string(toString(fix))); },
      [&] { log.push_back("after"); });
  EXPECT_EQ(card.width(), HealthCardView::kWidth);
  EXPECT_EQ(card.accessibleName(),
            "Lumo needs a hand \u2014 3 things broke. Brain: no model key \u2014 drafts are off. "
            "Journal: nothing written for an hour. Call capture: the microphone is off");
  ASSERT_EQ(card.fixButtons().size(), 2);  // the call-capture row has no fix
  EXPECT_EQ(card.fixButtons()[0]->pillStyle(), PillButton::Style::primary);
  EXPECT_EQ(card.fixButtons()[1]->pillStyle(), PillButton::Style::secondary);
  // Buttons skip rows without a fix, so button 1 matches items[1] only because the fixless item
  // comes last.
  EXPECT_EQ(card.fixButtons()[1]->accessibleName().toStdString(),
            *items[1].fixLabel() + " \u2014 Journal");

  card.show();
  QTest::mouseClick(card.fixButtons()[1], Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{std::string(toString(HealthFixAction::resumeWatching)),
                                           "after"}));

  // A new QImage holds uninitialised pixels, and DrawChildren alone leaves out the window
  // background, so the black fill shows wherever nothing is painted.
  QImage framed(card.size(), QImage::Format_ARGB32);
  framed.fill(Qt::black);
  card.render(&framed, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(PngFiles::write(framed, QDir::temp().filePath("lumo-health-card.png")));

  // The spreadsheet catch's one Automation item.
  HealthCardView automation(
      {item(HealthCheckID::automation, "Automation",
            "Lumo can't read Numbers's numbers until Numbers is allowed under Lumo.",
            HealthFixAction::openAutomationSettings)},
      [](HealthFixAction) {}, nullptr);
  // With one item the heading names the check in lower case instead of giving a count.
  EXPECT_TRUE(
      automation.accessibleName().startsWith("Lumo needs a hand \u2014 automation broke. "));
  ASSERT_EQ(automation.fixButtons().size(), 1);
  EXPECT_EQ(automation.fixButtons()[0]->pillStyle(), PillButton::Style::primary);
}

}  // namespace
}  // namespace lumo
