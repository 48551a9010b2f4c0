/*
 * Exercises the recap hand through its scripts: what describe puts into one, what the gate and the
 * shared run make of it, and which step lists verify accepts. The recap helper supplies one
 * artifact with or without a delivered item, and perform takes a script through authorization, the
 * run and the gate's record, in that order.
 */
#include "kit/briefs/WeeklyStatusHand.hpp"

#include <gtest/gtest.h>
#include "kit/base/Text.hpp"
#include "kit/briefs/WeeklyStatusRecap.hpp"
#include "kit/hands/ActionGate.hpp"

namespace lumo {
namespace {

// With false the delivered list is empty while touches stays 2, and the summary expected further
// down still ends in "nothing to report": activity alone does not count as content.
RecapArtifact recap(bool withItems) {
  RecapArtifact a;
  a.spaceID = "acme";
  a.display = "Acme \u201CCo\u201D";
  a.segment = RecapSegment::standup;
  a.period = {"2026-06-15", "2026-07-05"};
  if (withItems) a.delivered = {{"ship the caf\u00E9 menu \u2014 v2 \u2713", {}, {}}};
  a.touches = 2;
  return a;
}

// Authorizes without a click or token, runs the hand with the approval, records the outcome.
HandOutcome perform(WeeklyStatusHand& hand, const ActionScript& script, ActionGate& gate) {
  const auto decision = gate.authorize(script, false, std::nullopt);
  const auto approval = decision.approval();
  // Without an approval the hand does not run and nothing is recorded; the gate's label becomes
  // the reason in the blocked outcome.
  if (!approval) return HandOutcome::blocked(decision.label());
  auto outcome = hand.run(script, *approval);
  gate.record(outcome, script.tier, script.lane);
  return outcome;
}

TEST(WeeklyStatusHand, DescribesAT0ProduceScriptCarryingTheBody) {
  const WeeklyStatusHand hand;
  const auto artifact = recap(true);
  const auto script = hand.describe(artifact);
  const std::string body = WeeklyStatusRecap::render(artifact);
  EXPECT_EQ(script.lane, ActionLane::recap());
  EXPECT_EQ(hand.lane().id, "recap");
  EXPECT_EQ(script.tier, ActionTier::t0);
  EXPECT_TRUE(script.reversible);
  // Only the space is set, so the comparison also shows that describe leaves the rest of the
  // target at its defaults.
  ActionTarget onlySpace;
  onlySpace.space = "acme";
  EXPECT_EQ(script.target, onlySpace);
  EXPECT_EQ(script.payload, std::optional<std::string>(body));
  ASSERT_EQ(script.steps.size(), 1u);
  ASSERT_NE(script.steps[0].as<ActionStep::ProduceDraft>(), nullptr);
  // Characters, not bytes: the dashes, arrows and marks count one each.
  EXPECT_EQ(script.steps[0].as<ActionStep::ProduceDraft>()->chars,
            static_cast<std::int64_t>(text::characterCount(body)));
  // Keeps the check above meaningful: with a pure ASCII body both counts would agree, and counting
  // bytes by mistake would go unnoticed.
  EXPECT_LT(script.steps[0].as<ActionStep::ProduceDraft>()->chars,
            static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(script.summary, "Overnight standup summary for \u201C" + artifact.display +
                                "\u201D (2026-06-15 \u2192 2026-07-05)");
  EXPECT_EQ(hand.describe(recap(false)).summary,
            "Overnight standup summary for \u201C" + artifact.display +
                "\u201D (2026-06-15 \u2192 2026-07-05) \u2014 nothing to report");

  const auto preview = hand.preview(script);
  EXPECT_EQ(preview, (HandPreview{"Recap ready \u2014 review and share", script.summary,
                                  ActionTier::t0, true}));
}

TEST(WeeklyStatusHand, RunsThroughTheGateWithoutAClickAndLeavesTrustAlone) {
  WeeklyStatusHand hand;
  ActionGate gate;
  const auto before = gate.laneSnapshot();
  // The empty recap runs too. Its text still has a header, a period line and a sentence, so the
  // count is above zero and the outcome is Produced.
  for (const bool withItems : {true, false}) {
    const auto script = hand.describe(recap(withItems));
    const auto outcome = perform(hand, script, gate);
    const auto* produced = std::get_if<HandOutcome::Produced>(&outcome.value);
    ASSERT_NE(produced, nullptr) << withItems;
    EXPECT_EQ(produced->chars, script.steps[0].as<ActionStep::ProduceDraft>()->chars);
  }
  EXPECT_EQ(gate.laneSnapshot(), before);
}

TEST(WeeklyStatusHand, VerifyNeedsAFirstStepProducingSomething) {
  WeeklyStatusHand hand;
  auto script = hand.describe(recap(true));
  struct Case {
    std::string label;
    std::vector<ActionStep> steps;
    bool verified;
  };
  // The last case has a valid produce step in second place, which does not help because verify
  // reads the first step alone.
  const std::vector<Case> cases = {
      {"produce 5", {ActionStep::ProduceDraft{5}}, true},
      {"produce 0", {ActionStep::ProduceDraft{0}}, false},
      {"no steps", {}, false},
      {"insert first", {ActionStep::InsertText{5}, ActionStep::ProduceDraft{5}}, false},
  };
  for (const auto& c : cases) {
    script.steps = c.steps;
    EXPECT_EQ(hand.verify(script, WorldSnapshot::empty()), c.verified) << c.label;
  }
  // A hand-made script that fails verification ends as the shared run's failure.
  script.steps = {ActionStep::ProduceDraft{0}};
  ActionGate gate;
  EXPECT_TRUE(std::holds_alternative<HandOutcome::Failed>(perform(hand, script, gate).value));
}

}  // namespace
}  // namespace lumo
