/*
 * Checks how a swap payload becomes the short lines of the switch card and the one sentence spoken
 * for it, first with four commitments and then with an almost empty payload.
 */
#include "kit/ui-models/InterstitialLines.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

StoredCommitment owed(const std::string& d, std::optional<std::string> due = std::nullopt) {
  StoredCommitment c;
  c.description = d;
  c.direction = "i_owe";
  c.dueDate = std::move(due);
  return c;
}

TEST(InterstitialLines, LinesAndSpokenLabel) {
  SwapPayload payload;
  payload.spaceID = "acme";
  payload.display = "Acme";
  payload.recentMemory = {"- Drafted the Q3 pricing reply"};
  payload.openCommitments = {owed("Send Ana the deck", "2026-07-16"), owed("Book the venue"),
                             owed("Renew the domain"), owed("Call the bank")};
  // Four commitments go in, two come out as lines, and the other two are only counted: 4 - 2 gives
  // "+2 more".
  const auto lines = InterstitialLines::from(payload, "2026-07-17", std::nullopt, "Draft reply");
  ASSERT_TRUE(lines.leftOff);
  ASSERT_EQ(lines.owed.size(), 2u);
  EXPECT_EQ(lines.owed[0], "You owe here: Send Ana the deck \u00b7 due 2026-07-16");
  EXPECT_EQ(lines.more, "+2 more you owe here");
  // The spoken label leaves out the first line's due date. substr(14) drops the 14 characters of
  // "You owe here: ", so that the label's own prefix is not doubled.
  EXPECT_EQ(lines.accessibilityLabel, "Acme. " + *lines.leftOff +
                                          ". You owe here: Send Ana the deck. You owe here: " +
                                          lines.owed[1].substr(14) + ", Draft reply.");

  SwapPayload bare;
  bare.display = "Blue";
  const auto empty = InterstitialLines::from(bare, "2026-07-17", "hint", "Open");
  EXPECT_FALSE(empty.leftOff);
  EXPECT_TRUE(empty.owed.empty());
  EXPECT_FALSE(empty.more);
  EXPECT_EQ(empty.accessibilityLabel, "Blue, Open.");
}

}  // namespace
}  // namespace lumo
