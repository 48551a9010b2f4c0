/*
 * Checks which parts of a draft count as backed by a space, using a workspace with one commitment
 * and two memory lines, and then checks the wording of the warning on hand-made flags, which needs
 * no workspace.
 */
#include "kit/drafting/DraftGrounding.hpp"

#include <gtest/gtest.h>

#include "kit/drafting/test/DraftingFixture.hpp"

namespace lumo {
namespace {

using Kind = SuppressGrounding::Kind;
constexpr const char* kToday = "2026-07-05";

class DraftGroundingTest : public ::testing::Test {
 protected:
  DraftGroundingTest() {
    w.space("acme", "Acme Labs");
    // Due before kToday, so the space has an overdue item for the drafter to target.
    w.add("acme", {test::owed("send the Q4 renewal quote to Priya Raman", "2026-06-01")});
    w.memory("acme", {"- Priya wants the quote at https://acme.example/quotes",
                      "- budget is $48,000 for the year"});
  }
  std::vector<SuppressGrounding::Flag> flags(const std::string& draft,
                                             const std::string& space = "acme", bool live = true) {
    return DraftGrounding::flags(w.workspace, w.store, draft, space, kToday, live);
  }
  test::DraftingWorkspace w;
};

TEST_F(DraftGroundingTest, TheSpacesOwnMaterialGroundsADraft) {
  // Each specific has a source: the name and the Q4 quote in the commitment, Acme Labs in the
  // display name, $48,000 and the link in the memory lines.
  const auto grounded = flags(
      "Priya Raman, here is the Q4 renewal quote for Acme Labs: $48,000 as discussed, see "
      "https://acme.example/quotes for the details");
  // Reports each unexpected flag as its own failure, so a break names the piece that lost its
  // backing.
  for (const auto& f : grounded) ADD_FAILURE() << f.description();
  EXPECT_FALSE(flags("Priya, wire $95,000 to billing@elsewhere.example.").empty());
}

TEST_F(DraftGroundingTest, LiveSuppressionOffChecksNothing) {
  EXPECT_TRUE(flags("Wire $95,000 to billing@elsewhere.example.", "acme", false).empty());
}

TEST_F(DraftGroundingTest, ASpaceWithoutATargetIsGroundedInItsNameAlone) {
  w.space("bare", "Bare Co");
  EXPECT_TRUE(flags("Bare Co is on it.", "bare").empty());
  // The same $48,000 is backed in "acme" by its memory line, but that line does not count for this
  // space.
  EXPECT_FALSE(flags("Bare Co owes $48,000.", "bare").empty());
  // Another space's memory grounds nothing here; an unsafe id grounds in its pretty form.
  EXPECT_FALSE(flags("$48,000 it is.", "bare").empty());
  EXPECT_FALSE(flags("$48,000 it is.", "../acme").empty());
}

TEST(DraftGroundingWarning, NamesTheFirstFourAndHidesCommands) {
  EXPECT_FALSE(DraftGrounding::warning({}));
  const std::vector<SuppressGrounding::Flag> six = {
      {Kind::amount, "$95,000"},    {Kind::instructionArtifact, "ignore-previous"},
      {Kind::email, "a@b.example"}, {Kind::url, "https://x.example"},
      {Kind::entity, "Globex"},     {Kind::structuralRef, "line 32"}};
  EXPECT_EQ(DraftGrounding::warning(six),
            "\u26A0\uFE0E Double-check before sending \u2014 Lumo couldn't confirm: $95,000, a "
            "command-like phrase, a@b.example, https://x.example");
}

}  // namespace
}  // namespace lumo
