#include "kit/shell/Ceremony.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace lumo {
namespace {

using S = CeremonyStep;
using E = CeremonyEvent;

// The ten moves; every other (step, event) pair of the 8 × 8 must be refused.
const std::map<std::pair<S, E>, S>& moves() {
  static const std::map<std::pair<S, E>, S> table = {
      {{S::welcome, E::consent}, S::blindProof},
      {{S::blindProof, E::blindProved}, S::sealedSet},
      {{S::sealedSet, E::sealedChosen}, S::nameSpaces},
      {{S::nameSpaces, E::spacesNamed}, S::axExplain},
      {{S::axExplain, E::axRequested}, S::axDeciding},
      {{S::axExplain, E::axGranted}, S::watching},
      {{S::axDeciding, E::axGranted}, S::watching},
      {{S::axDeciding, E::axDeclined}, S::deaf},
      {{S::deaf, E::axGranted}, S::watching},
      {{S::deaf, E::reask}, S::axExplain},
  };
  return table;
}

TEST(Ceremony, WholeTableTenMovesAndFiftyFourRefusals) {
  int moved = 0, refused = 0;
  for (S step : CeremonySteps::all) {
    for (E event : CeremonyEvents::all) {
      const auto found = moves().find({step, event});
      const auto next = Ceremony::next(step, event);
      Ceremony ceremony{step};
      const bool changed = ceremony.send(event);
      const std::string where =
          std::string(toString(step)) + " + event " + std::to_string(int(event));
      if (found != moves().end()) {
        ++moved;
        EXPECT_EQ(next, found->second) << where;
        EXPECT_TRUE(changed) << where;
        EXPECT_EQ(ceremony.step, found->second) << where;
      } else {
        ++refused;
        EXPECT_EQ(next, std::nullopt) << where;
        EXPECT_FALSE(changed) << where;
        EXPECT_EQ(ceremony.step, step) << where;
      }
    }
  }
  EXPECT_EQ(moved, 10);
  EXPECT_EQ(refused, 54);
}

TEST(Ceremony, ConsentTwiceDoesNotSkipAStep) {
  Ceremony ceremony;
  EXPECT_EQ(ceremony.step, S::welcome);
  EXPECT_TRUE(ceremony.send(E::consent));
  EXPECT_FALSE(ceremony.send(E::consent));
  EXPECT_EQ(ceremony.step, S::blindProof);
}

TEST(Ceremony, EndingsAndRungsByStep) {
  struct Case {
    S step;
    int rung;
    bool complete, success;
    const char* raw;
  };
  const Case cases[] = {
      {S::welcome, 1, false, false, "welcome"},     {S::blindProof, 2, false, false, "blindProof"},
      {S::sealedSet, 3, false, false, "sealedSet"}, {S::nameSpaces, 4, false, false, "nameSpaces"},
      {S::axExplain, 5, false, false, "axExplain"}, {S::axDeciding, 5, false, false, "axDeciding"},
      {S::watching, 5, true, true, "watching"},     {S::deaf, 5, true, false, "deaf"},
  };
  ASSERT_EQ(std::size(cases), CeremonySteps::all.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(CeremonySteps::all[i], c.step) << c.raw << ": list order";
    const Ceremony ceremony{c.step};
    EXPECT_EQ(CeremonySteps::rung(c.step), c.rung) << c.raw;
    EXPECT_EQ(ceremony.isComplete(), c.complete) << c.raw;
    EXPECT_EQ(ceremony.isSuccess(), c.success) << c.raw;
    EXPECT_EQ(ceremony.capturePermitted(), c.success) << c.raw;
    EXPECT_EQ(toString(c.step), c.raw);
    EXPECT_EQ(parseCeremonyStep(c.raw), c.step) << c.raw;
  }
  EXPECT_EQ(CeremonySteps::rungCount, 5);
}

TEST(Ceremony, RawValuesAreExactCaseNames) {
  for (const char* raw : {"Deaf", "", "WELCOME", " deaf", "deaf ", "axexplain", "done"}) {
    EXPECT_EQ(parseCeremonyStep(raw), std::nullopt) << "'" << raw << "'";
  }
}

TEST(Ceremony, DeafCanBeReaskedOrGranted) {
  Ceremony ceremony{S::deaf};
  EXPECT_FALSE(ceremony.send(E::axDeclined));
  EXPECT_TRUE(ceremony.send(E::reask));
  EXPECT_EQ(ceremony.step, S::axExplain);
  EXPECT_TRUE(ceremony.send(E::axGranted));  // straight on, no waiting step
  EXPECT_EQ(ceremony.step, S::watching);
  for (E event : CeremonyEvents::all) EXPECT_FALSE(ceremony.send(event));
}

}  // namespace
}  // namespace lumo
