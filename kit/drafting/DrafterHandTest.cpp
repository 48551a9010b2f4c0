/*
 * Exercises the drafter hand twice over: directly, by describing, previewing and verifying
 * scripts, and end to end through an ActionGate. A shared helper authorizes a script, runs the
 * hand with the approval and records the outcome back into the gate. The gate tests then read the
 * lane's success count to see what recording did to it.
 */
#include "kit/drafting/DrafterHand.hpp"

#include <gtest/gtest.h>

#include "kit/hands/ActionGate.hpp"

namespace lumo {
namespace {

DraftProposal proposalWith(std::string body, bool degraded) {
  StoredCommitment c;
  c.description = "send the deck to Ana";
  c.direction = "i_owe";
  return DraftProposal{"acme", c, std::move(body), FactSource::user, std::nullopt, degraded};
}

// The script through the gate and the shared run, trust recorded as the app records it.
HandOutcome runThroughGate(DrafterHand& hand, ActionGate& gate, const ActionScript& script) {
  const auto decision = gate.authorize(script, false, std::nullopt);
  const auto approval = decision.approval();
  EXPECT_TRUE(approval) << decision.label();
  // Returning here keeps the empty approval from being dereferenced below; the expectation above
  // has already marked the test as failed.
  if (!approval) return HandOutcome::blocked("not approved");
  const auto outcome = hand.run(script, *approval);
  // Without this record the success counts checked by the gate tests could not move at all, and
  // those checks would prove nothing.
  gate.record(outcome, script.tier, script.lane);
  return outcome;
}

TEST(DrafterHand, DescribesADraftWithoutItsText) {
  DrafterHand hand;
  // The body counts 8: "Hi", a space, "Ana", a space and the emoji. Counting code points would
  // give 9, and UTF-8 bytes 15.
  const auto script = hand.describe(proposalWith("Hi Ana \U0001F44B\U0001F3FD", true), "Mail");
  EXPECT_EQ(script.lane, ActionLane::drafter());
  EXPECT_EQ(script.tier, ActionTier::t0);
  EXPECT_EQ(script.summary,
            "Draft a follow-up on \u201Csend the deck to Ana\u201D (written locally)");
  EXPECT_EQ(script.target,
            (ActionTarget{std::nullopt, "Mail", std::nullopt, "acme", std::nullopt}));
  ASSERT_EQ(script.steps.size(), 1u);
  // The waving hand with its skin tone is one character.
  EXPECT_EQ(script.steps[0], ActionStep(ActionStep::ProduceDraft{8}));
  EXPECT_TRUE(script.reversible);
  EXPECT_FALSE(script.payload);

  const auto model = hand.describe(proposalWith("Hi", false), "Mail");
  EXPECT_EQ(model.summary, "Draft a follow-up on \u201Csend the deck to Ana\u201D");
  EXPECT_EQ(hand.preview(model), (HandPreview{"Draft ready \u2014 review and send", model.summary,
                                              ActionTier::t0, true}));
}

TEST(DrafterHand, ADraftRunsToProducedWithoutTouchingTrust) {
  DrafterHand hand;
  // Starting at 2 makes either change visible: a counted success would give 3, a reset 0.
  ActionGate gate({{ActionLane::drafter(), LaneGraduation{2}}});
  const auto outcome =
      runThroughGate(hand, gate, hand.describe(proposalWith("Hi Ana, the deck.", false), "Mail"));
  EXPECT_EQ(outcome, HandOutcome::produced(17));
  EXPECT_EQ(gate.graduation(ActionLane::drafter()).successes, 2);
}

TEST(DrafterHand, AnEmptyDraftFailsVerifyAndKeepsTrust) {
  DrafterHand hand;
  ActionGate gate({{ActionLane::drafter(), LaneGraduation{2}}});
  // An empty body gives a count of 0, which verify refuses, so the run ends as failed although
  // write does nothing.
  const auto outcome = runThroughGate(hand, gate, hand.describe(proposalWith("", true), "Mail"));
  EXPECT_EQ(outcome, HandOutcome::failed("read-after-write verify failed"));
  EXPECT_EQ(gate.graduation(ActionLane::drafter()).successes, 2);
}

TEST(DrafterHand, VerifyWantsAPositiveDraftStepFirst) {
  DrafterHand hand;
  auto script = hand.describe(proposalWith("Hi", false), "Mail");
  EXPECT_TRUE(hand.verify(script, WorldSnapshot::empty()));
  // The count 5 is positive, so the refusal comes from the kind of step.
  script.steps = {ActionStep::InsertText{5}};
  EXPECT_FALSE(hand.verify(script, WorldSnapshot::empty()));
  script.steps = {};
  EXPECT_FALSE(hand.verify(script, WorldSnapshot::empty()));
  EXPECT_EQ(hand.snapshot(script), WorldSnapshot::empty());
}

}  // namespace
}  // namespace lumo
