/*
 * Pins the exact card texts and the rules behind them, with literal artifacts and ledger entries
 * and no workspace or clock. The first test mutates one artifact step by step, so each expectation
 * depends on the assignments above it. Days are passed in as strings, which keeps the relative
 * wording the same whenever the tests run.
 */
#include "kit/calls/CallCardModel.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using M = CallCardModel;

// Builds a commitment whose absent, empty and filled due dates stay distinct, as do absent, false
// and true triage marks; the row tests depend on those differences.
StoredCommitment item(std::string d, std::optional<std::string> due = std::nullopt,
                      std::optional<bool> triaged = std::nullopt) {
  StoredCommitment c;
  c.description = std::move(d);
  c.direction = "i_owe";
  c.dueDate = std::move(due);
  c.triaged = triaged;
  return c;
}

TEST(CallCardModel, HeadlinesAndRouting) {
  CallArtifact a{"acme", "Acme", {}, {}};
  a.participants = {"Dana Reyes"};
  a.topic = "  Pricing \n";
  EXPECT_EQ(M::headline(a), "Call with Dana Reyes (Acme) — Pricing");
  // A topic of whitespace must behave like no topic, with no trailing dash.
  a.topic = " \n ";
  EXPECT_EQ(M::headline(a), "Call with Dana Reyes (Acme)");
  // The same list goes through both functions: the headline drops the blank name while the
  // participants line keeps it, tab included.
  a.participants = {"Dana", " \t", "Lee"};
  EXPECT_EQ(M::headline(a), "Call with Dana, Lee (Acme)");
  EXPECT_EQ(M::participantsLine(a), "Dana,  \t, Lee");
  // With only blank names the headline falls back to the title built from the space.
  a.participants = {" ", "\t"};
  EXPECT_EQ(M::headline(a), "Call · Acme");
  EXPECT_EQ(M::routing(a), (M::Routing{"→ Acme", true}));
  EXPECT_EQ(M::routingCTA(a), "Change");
  EXPECT_FALSE(M::routingExplainer(a));

  // No space id: the display text "unresolved" must not surface in the headline or the routing
  // line.
  CallArtifact lost{std::nullopt, "unresolved", {}, {}};
  EXPECT_EQ(M::headline(lost), "Call captured");
  EXPECT_EQ(M::routing(lost), (M::Routing{"→ kept on-device", false}));
  EXPECT_EQ(M::routingCTA(lost), "Route to a space…");
  EXPECT_EQ(M::routingExplainer(lost),
            "Captured and kept on-device — Lumo couldn't tell which space this call belongs to. "
            "Route it and Lumo extracts the commitments and drafts the follow-up.");

  EXPECT_EQ(M::languageBadge(CallLanguage::mixed), "EN·ES");
  EXPECT_EQ(M::languageBadge(CallLanguage::unknown), "—");
  EXPECT_FALSE(M::showsLanguageBadge(CallLanguage::unknown));
  EXPECT_TRUE(M::showsLanguageBadge(CallLanguage::es));
}

TEST(CallCardModel, RowsChipsAndTicks) {
  EXPECT_EQ(M::triageState(item("send deck", "Friday")), M::TriageState::dueOn("Friday"));
  EXPECT_EQ(M::commitmentDisplayLine(item("send deck", "Friday")), "send deck · due Friday");
  EXPECT_EQ(M::triageState(item("send deck", std::nullopt, true)), M::TriageState::noRush());
  EXPECT_EQ(M::commitmentDisplayLine(item("send deck", std::nullopt, true)), "send deck · no rush");
  // An empty date together with an explicit false is still untriaged, so neither value may count
  // as an answer.
  EXPECT_EQ(M::triageState(item("send deck", "", false)), M::TriageState::needsTriage());
  EXPECT_EQ(M::commitmentDisplayLine(item("send deck", "")), "send deck");
  // A single blank is a non-empty date, hence the two spaces at the end of the expected text.
  EXPECT_EQ(M::commitmentLine(item("send deck", " ")), "send deck · due  ");

  // 2026-07-13 is a Monday.
  EXPECT_EQ(M::triageResultSuffix(CallTriage::Choice::today, "2026-07-13"), "· due today");
  // The same Friday, 2026-07-17, is four days off from Monday and is named by weekday; from
  // Thursday the 16th it is one day off and becomes "tomorrow".
  EXPECT_EQ(M::triageResultSuffix(CallTriage::Choice::thisWeek, "2026-07-13"), "· due Friday");
  EXPECT_EQ(M::triageResultSuffix(CallTriage::Choice::thisWeek, "2026-07-16"), "· due tomorrow");
  EXPECT_EQ(M::triageResultSuffix(CallTriage::Choice::noRush, "2026-07-13"), "· no rush");
  // A day that cannot be read as a date passes through unchanged instead of failing.
  EXPECT_EQ(M::triageResultSuffix(CallTriage::Choice::today, "nope"), "· due nope");
  EXPECT_EQ(M::triageResultSuffix(CallTriage::Choice::thisWeek, "nope"), "· due nope");

  using S = CommitmentResolution::Status;
  // Every entry carries the same timestamp, so only position in the list can decide which verdict
  // is the latest.
  const auto entry = [](std::string key, S status) {
    return CommitmentResolution{std::move(key), status, std::nullopt, "2026-07-13T10:00:00Z"};
  };
  EXPECT_FALSE(M::isCommitmentHandled({}, "acme", "send deck"));
  EXPECT_TRUE(M::isCommitmentHandled({entry("acme|send deck", S::done)}, "acme", "send deck"));
  EXPECT_FALSE(
      M::isCommitmentHandled({entry("acme|send deck", S::dismissed)}, "acme", "send deck"));
  EXPECT_FALSE(M::isCommitmentHandled({entry("acme|send deck", S::snoozed)}, "acme", "send deck"));
  EXPECT_TRUE(M::isCommitmentHandled(
      {entry("acme|send deck", S::dismissed), entry("acme|send deck", S::done)}, "acme",
      "send deck"));
  // The key joins space and description with "|", so a done entry for another description in the
  // same space must not tick this row.
  EXPECT_FALSE(M::isCommitmentHandled({entry("acme|other", S::done)}, "acme", "send deck"));
}

TEST(CallCardModel, Sending) {
  CallArtifact a{"acme", "Acme", {}, {}};
  EXPECT_FALSE(M::canSend(a));
  a.draftFollowUp = " \n ";
  EXPECT_FALSE(M::canSend(a));
  a.draftFollowUp = "Hi Dana";
  EXPECT_TRUE(M::canSend(a));
  // The draft is still present here, so this isolates the space as a requirement of its own.
  a.spaceID.reset();
  EXPECT_FALSE(M::canSend(a));
  EXPECT_EQ(M::label(M::sendDecision(true)), "Type it here ↩");
  EXPECT_EQ(M::label(M::sendDecision(false)), "Copy draft");
  EXPECT_EQ(M::weight(FusedLine::Origin::human), M::NoteWeight::spine);
}

}  // namespace
}  // namespace lumo
