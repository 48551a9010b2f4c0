/*
 * Checks the word for each kind, and that equality covers both the kind and the target.
 */
#include "kit/ui-models/CorrectionVerb.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CorrectionVerb, TicksAndEquality) {
  EXPECT_EQ(CorrectionVerb::wrongSpace("acme").learnedTick(), "refiled");
  EXPECT_EQ(CorrectionVerb::wrongDirection("i_owe").learnedTick(), "yours now");
  EXPECT_EQ(CorrectionVerb::wrongDirection("they_owe").learnedTick(), "waiting");
  // Directions are compared with their case, so "I_OWE" takes the "waiting" branch.
  EXPECT_EQ(CorrectionVerb::wrongDirection("I_OWE").learnedTick(), "waiting");
  EXPECT_EQ(CorrectionVerb::notTrue().learnedTick(), "forgotten");
  EXPECT_EQ(CorrectionVerb::neverThisKind().learnedTick(), "won't again");
  EXPECT_EQ(CorrectionVerb::wrongSpace("a"), CorrectionVerb::wrongSpace("a"));
  EXPECT_NE(CorrectionVerb::wrongSpace("a"), CorrectionVerb::wrongSpace("b"));
  // The target text is the same here; the kind alone keeps the two apart.
  EXPECT_NE(CorrectionVerb::wrongSpace("a"), CorrectionVerb::wrongDirection("a"));
}

}  // namespace
}  // namespace lumo
