/*
 * Checks the follow-up's wording in both languages, then the script built from it, then a full run
 * through registry and gate. The first test uses the text functions directly and varies copies of
 * one Spanish call; the second listens to the activity center to see what a run announces. Today
 * is passed in as 2026-07-07 throughout, so the due-date wording is fixed.
 */
#include "kit/calls/CallFollowUpHand.hpp"

#include <gtest/gtest.h>
#include "kit/drafting/DrafterHand.hpp"

namespace lumo {
namespace {

StoredCommitment owed(std::string d, std::optional<std::string> due = std::nullopt) {
  StoredCommitment c;
  c.description = std::move(d);
  c.direction = "i_owe";
  c.dueDate = std::move(due);
  return c;
}

// The language isn't assigned here; the first test asserts that assemble() arrives at Spanish for
// this transcript.
CallArtifact spanishCall() {
  auto a = CallArtifact::assemble("acme", "Acme", {"Ana"}, "Hola, te envío el borrador mañana",
                                  {owed("enviar el borrador del SOW", "2026-07-01")}, {}, "", {},
                                  std::nullopt);
  return a;
}

TEST(CallFollowUpHand, PlainTextsAndTheModelDraft) {
  const auto es = spanishCall();
  ASSERT_EQ(es.language, CallLanguage::es);
  // The commitment was due on 2026-07-01, six days before the given today, so the overdue wording
  // is expected.
  const auto plain = CallFollowUpHand::renderPlain(es, "2026-07-07");
  EXPECT_EQ(plain,
            "Hola — solo dando seguimiento a enviar el borrador del SOW (venció el 2026-07-01 — "
            "atrasado). Quería asegurarme de que esté en tu radar; te lo hago llegar en breve. "
            "Avísame si algo cambió de tu lado.\n\nSaludos,");
  // Due on the very day passed as today, which is the boundary: it must read as due and not as
  // overdue.
  auto en = CallArtifact::assemble("acme", "Acme", {}, "I will send the deck, thanks",
                                   {owed("send the deck", "2026-07-07")}, {}, "", {}, std::nullopt);
  EXPECT_EQ(CallFollowUpHand::renderPlain(en, "2026-07-07"),
            "Hi — quick follow-up on send the deck (due 2026-07-07). Wanted to make sure it's on "
            "your radar; I'll get it to you shortly. Let me know if anything's changed on your "
            "end.\n\nBest,");
  en.language = CallLanguage::mixed;
  EXPECT_TRUE(CallFollowUpHand::renderPlain(en, "2026-07-07")->starts_with("Hi — "));

  auto drafted = es;
  // The model's draft has to come back word for word, with no template text or due date added.
  drafted.draftFollowUp = "Hola — te envío el borrador del SOW en breve.";
  EXPECT_EQ(CallFollowUpHand::body(drafted, "2026-07-07"), drafted.draftFollowUp);

  const auto script = CallFollowUpHand::describe(es, "Mail", "2026-07-07");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->tier, ActionTier::t0);
  EXPECT_TRUE(script->reversible);
  EXPECT_EQ(script->lane.id, "drafter");
  ASSERT_EQ(script->steps.size(), 1u);
  // The ending in parentheses marks template text, as this call has no model draft.
  EXPECT_EQ(script->summary, "Draft a follow-up on “enviar el borrador del SOW” (written locally)");
  // Two separate reasons for no script: nothing owed by the user, and no space to file the draft
  // under.
  auto none = es;
  none.commitmentsMine.clear();
  EXPECT_FALSE(CallFollowUpHand::describe(none, "Mail", "2026-07-07"));
  auto unrouted = es;
  unrouted.spaceID.reset();
  EXPECT_FALSE(CallFollowUpHand::describe(unrouted, "Mail", "2026-07-07"));
}

TEST(CallFollowUpHand, PerformsThroughTheGateAndAnnounces) {
  HandRegistry registry;
  registry.registerHand(std::make_shared<DrafterHand>());
  ActionGate gate;
  HandActivityCenter center;
  std::vector<HandActivity> seen;
  center.subscribe([&](const HandActivity& a) { seen.push_back(a); });

  // Neither a confirmation nor a token is given, and the draft is still produced, as expected for
  // a T0 action.
  const auto outcome = CallFollowUpHand::perform(spanishCall(), "Mail", "2026-07-07", registry,
                                                 gate, false, std::nullopt, &center);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->is<HandOutcome::Produced>());
  // Producing a draft must not count towards the lane's graduation.
  EXPECT_EQ(gate.graduation(ActionLane::drafter()).successes, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].id.starts_with("call-followup-acme-"));
  EXPECT_EQ(seen[0].id.size(), std::string("call-followup-acme-").size() + 6);
  EXPECT_EQ(seen[1].id, seen[0].id);
  EXPECT_EQ(seen[1].state, HandActivity::State::succeeded);
  EXPECT_EQ(seen[1].phrase, "follow-up for Acme ready — sent to your shoulder");

  // With no hand registered, the same call is refused. The caller gets the registry's exact words,
  // while listeners hear the general reason. The subscription stays in place, so clearing seen is
  // enough to separate the two runs.
  HandRegistry empty;
  seen.clear();
  const auto blocked = CallFollowUpHand::perform(spanishCall(), "Mail", "2026-07-07", empty, gate,
                                                 false, std::nullopt, &center);
  EXPECT_EQ(blocked, HandOutcome::blocked("no hand registered for lane drafter"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].state, HandActivity::State::failed);
  EXPECT_EQ(seen[1].reason, "the draft for Acme didn't produce cleanly");
}

}  // namespace
}  // namespace lumo
