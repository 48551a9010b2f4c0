/*
 * Checks the day card's title suffix, end state and evidence ages against fixed inputs. The title
 * test ties tail, renderedCount and cleared to each other, so a change to one that the others
 * don't follow fails here. The age test works on both sides of the two-day floor, with every time
 * passed in as text and no clock read.
 */
#include "kit/ui-models/DayCardModel.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(DayCardTitle, TailAndCountAgree) {
  struct Case {
    int need, review;
    std::string tail;
  };
  const std::vector<Case> cases = {
      {1, 0, " \u2014 1 needs you"},
      {3, 5, " \u2014 3 need you"},
      {0, 2, " \u2014 2 to review"},
      {0, 1, " \u2014 1 to review"},
      {0, 0, ""},
      {-1, -4, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayCardTitle::tail(c.need, c.review), c.tail) << c.need;
    // Once everything is handled the count goes, the greeting stays.
    EXPECT_EQ(DayCardTitle::cleared("Good morning" + c.tail), "Good morning") << c.need;
  }
  EXPECT_FALSE(DayCardTitle::renderedCount(0, 0));
  // Covers all 25 pairs from -1 to 3, so zero and negative counts meet positive ones on either
  // side.
  for (int need = -1; need <= 3; ++need) {
    for (int review = -1; review <= 3; ++review) {
      const auto tail = DayCardTitle::tail(need, review);
      const auto count = DayCardTitle::renderedCount(need, review);
      ASSERT_EQ(tail.empty(), !count) << need << "," << review;
      if (count) {
        // The spaces on both sides make the whole number match: for 3 the text sought is " 3 ",
        // found between the dash and "need you".
        EXPECT_NE(tail.find(" " + std::to_string(*count) + " "), std::string::npos);
      }
    }
  }
}

TEST(DayCardEndState, DoneOnlyAtZeroAndSpokenLabel) {
  EXPECT_TRUE(DayCardEndState::isDone(0));
  EXPECT_FALSE(DayCardEndState::isDone(1));
  EXPECT_FALSE(DayCardEndState::isDone(-1));
  EXPECT_EQ(DayCardEndState::accessibilityLabel(""),
            "That's everything. Nothing dropped, nothing lurking.");
  EXPECT_EQ(DayCardEndState::accessibilityLabel("Friday, Dec 11"),
            "That's everything. Friday, Dec 11. Nothing dropped, nothing lurking.");
}

TEST(HeroMoment, EvidenceAgeInWholeDays) {
  const std::string now = "2026-07-18T12:00:00Z";
  struct Case {
    std::optional<std::string> at;
    int days;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 0},
      {"2026-07-16T13:00:00Z", 1},    // 47 hours
      {"2026-07-16T12:00:00Z", 2},    // 48 hours
      {"2026-07-16T12:00:00.5Z", 0},  // fractions do not parse
      {"yesterday", 0},
      {"2026-07-19T12:00:00Z", 0},  // after now
      {"2026-06-18T12:00:00Z", 30},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HeroMoment::evidenceAgeDays(c.at, now), c.days) << c.at.value_or("(none)");
  EXPECT_EQ(HeroMoment::evidenceAgeDays("2026-07-16T12:00:00Z", "now"), 0);

  const auto young = HeroMoment::event("acme", "acme|send deck", "2026-07-16T13:00:00Z", now);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // The defaulted == compares all four fields, the timestamp included.
  EXPECT_EQ(young, (HeroMomentEvent{now, "acme", "acme|send deck", 1}));
  EXPECT_FALSE(young.isLedgerHeroMoment());
  EXPECT_TRUE(
      HeroMoment::event("acme", "acme|x", "2026-07-16T12:00:00Z", now).isLedgerHeroMoment());
}

}  // namespace
}  // namespace lumo
