#include "kit/shell/HealthSection.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(HealthSectionTest, AllGreenIsAHeaderWithNoRows) {
  const std::vector<HealthItem> items = {
      {HealthCheckID::accessibility, HealthState::ok, "Accessibility", "granted", std::nullopt},
      {HealthCheckID::brain, HealthState::ok, "Brain", "online via anthropic", std::nullopt}};
  const HealthSection section = HealthSection::build(items);
  EXPECT_EQ(section.header, "● Health — all green");
  EXPECT_FALSE(section.anyIssue);
  EXPECT_EQ(section.tooltip, "Accessibility: granted\nBrain: online via anthropic");
  EXPECT_TRUE(section.rows.empty());
}

TEST(HealthSectionTest, IssuesWithAFixGetRowsInOrderWhileTagsLast) {
  using A = HealthFixAction;
  std::vector<HealthItem> items = {
      {HealthCheckID::accessibility, HealthState::broken, "Accessibility", "not granted",
       A::openAccessibilitySettings},
      {HealthCheckID::automation, HealthState::broken, "Automation", "refused", std::nullopt},
      {HealthCheckID::journal, HealthState::degraded, "Journal", "stalled",
       A::openAccessibilitySettings},
  };
  HealthSection section = HealthSection::build(items);
  EXPECT_TRUE(section.anyIssue);
  EXPECT_EQ(section.header, "● Health — 3 need a fix");
  // The journal's stall has the same cure as the missing grant: one button, not two.
  ASSERT_EQ(section.rows.size(), 1u);
  EXPECT_EQ(section.rows[0],
            (HealthSection::FixRow{911, A::openAccessibilitySettings, "Turn on Accessibility",
                                   "Turn on Accessibility — not granted"}));
  EXPECT_NE(section.tooltip.find("Journal: stalled"), std::string::npos);

  items.clear();
  for (A fix :
       {A::openAccessibilitySettings, A::openMicrophoneSettings, A::openScreenRecordingSettings,
        A::openAutomationSettings, A::setAPIKey, A::resumeWatching, A::enableCallCapture,
        A::wakeCapture, A::downloadCallModel, A::unlockKeyring}) {
    items.push_back({HealthCheckID::brain, HealthState::broken, "Brain", "x", fix});
  }
  section = HealthSection::build(items);
  ASSERT_EQ(section.rows.size(), 8u);
  EXPECT_EQ(section.rows.back().tag, 918);
}

}  // namespace
}  // namespace lumo
