#include "kit/catch/flow/CatchWatch.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

CatchOutcome found(const std::string& signature) {
  return {CatchOutcome::Found{"card", signature, {}}};
}
const CatchOutcome kClean{CatchOutcome::Clean{3, "Calc"}};

// One pass: begin, then finish with the outcome; whether a card is shown.
bool pass(CatchWatch& watch, const CatchOutcome& outcome) {
  EXPECT_TRUE(watch.begin());
  return watch.finish(outcome);
}

TEST(CatchWatch, ShowsACatchSeenTwiceInARowOnce) {
  CatchWatch watch;
  EXPECT_FALSE(pass(watch, found("S")));
  EXPECT_TRUE(pass(watch, found("S")));
  EXPECT_FALSE(pass(watch, found("S")));
  EXPECT_FALSE(pass(watch, kClean));
  EXPECT_FALSE(pass(watch, found("S")));
  EXPECT_TRUE(pass(watch, found("S")));
}

TEST(CatchWatch, ANewCatchReplacesThePendingOne) {
  CatchWatch watch;
  EXPECT_FALSE(pass(watch, found("S")));
  EXPECT_FALSE(pass(watch, found("T")));
  EXPECT_TRUE(pass(watch, found("T")));
  EXPECT_EQ(watch.shown(), "T");
}

TEST(CatchWatch, TogglesAndGuardsForgetWhatTheyShould) {
  CatchWatch watch;
  EXPECT_FALSE(pass(watch, found("S")));
  watch.reset();  // the switch flipped between two sightings
  EXPECT_FALSE(pass(watch, found("S")));
  EXPECT_TRUE(pass(watch, found("S")));
  // Blinded or another app in front: only the pending sighting goes.
  watch.skipped();
  EXPECT_EQ(watch.shown(), "S");
  EXPECT_FALSE(pass(watch, found("S")));
  // One pass at a time.
  EXPECT_TRUE(watch.begin());
  EXPECT_FALSE(watch.begin());
  EXPECT_TRUE(watch.running());
  watch.finish(kClean);
  EXPECT_FALSE(watch.running());
  EXPECT_EQ(watch.shown(), std::nullopt);
}

}  // namespace
}  // namespace lumo
