/*
 * Pins the executor samples down to their exact commands and texts, then passes them through the
 * real preview and replay code. That shows the samples are accepted by ExecutorHand and
 * ExecutorReplayModel and give the rows the cards are meant to show. The size checks use ASSERT
 * because the lines after them index into the vectors.
 */
#include "kit/ui-models/ExecutorSamples.hpp"

#include <gtest/gtest.h>

#include <set>

#include "kit/hands/ExecutorHand.hpp"
#include "kit/hands/ProcessShellRunner.hpp"

namespace lumo {
namespace {

// A fixed time lets the entries' ts be compared as an exact string.
const TimePoint kNow = parseIso("2026-07-16T09:00:00Z").value();

TEST(ExecutorSamples, ThePlanSetsTheRepositorysEmailAndCanBeUndone) {
  const std::string repo = ExecutorSamples::repoPath("/home/tovel");
  EXPECT_EQ(repo, "/home/tovel/code/lumo");
  const RunbookPlan plan = ExecutorSamples::plan(repo);
  EXPECT_EQ(plan.templateID, "git-identity");
  EXPECT_EQ(plan.title, "Set this repo's git identity");
  EXPECT_EQ(plan.repoPath, repo);
  ASSERT_EQ(plan.steps.size(), 1u);
  const PlannedShellStep& step = plan.steps[0];
  EXPECT_EQ(step.argv, (std::vector<std::string>{"git", "-C", repo, "config", "--local",
                                                 "user.email", "tovel@lumo.example"}));
  EXPECT_EQ(step.cwd, repo);
  EXPECT_EQ(step.expectedEffect, "set git user.email to tovel@lumo.example");
  // The same key as in argv, with --get in place of a new value, so the check reads what the step
  // wrote.
  EXPECT_EQ(step.verifyArgv, (std::vector<std::string>{"git", "-C", repo, "config", "--local",
                                                       "--get", "user.email"}));
  EXPECT_EQ(step.verifyExpect, "tovel@lumo.example");
  // This step sets no snapshot command, yet the plan still counts as reversible through its
  // inverse.
  EXPECT_FALSE(step.snapshotArgv);
  EXPECT_EQ(step.inverse, PlannedShellStep::InverseSpec::restoreGitConfig("user.email"));
  EXPECT_TRUE(plan.reversible());

  // What the dry-run card is drawn from: one reversible line, nothing run.
  ExecutorHand hand(std::make_unique<ProcessShellRunner>(), std::make_unique<StubTrustDial>());
  // The displayed command is the argv joined by spaces, -C and path included.
  const ExecutorPreview preview = hand.dryRunPreview(plan);
  ASSERT_EQ(preview.lines.size(), 1u);
  EXPECT_EQ(preview.lines[0].commandDisplay,
            "git -C /home/tovel/code/lumo config --local user.email tovel@lumo.example");
  EXPECT_TRUE(preview.reversible());
  // An empty or root home still names an absolute folder.
  EXPECT_EQ(ExecutorSamples::repoPath(""), "/code/lumo");
  // Without the special case for root this would be //code/lumo.
  EXPECT_EQ(ExecutorSamples::repoPath("/"), "/code/lumo");
}

TEST(ExecutorSamples, TheReplayShowsOneRowOfEachOutcome) {
  const std::string repo = "/home/tovel/code/lumo";
  const auto entries = ExecutorSamples::replayEntries(repo, kNow);
  ASSERT_EQ(entries.size(), 3u);
  // A set drops duplicates, so a size of 3 after the loop proves that the three ids differ.
  std::set<std::string> ids;
  for (const auto& e : entries) {
    ids.insert(e.id);
    EXPECT_EQ(e.sessionID, "preview-session");
    EXPECT_EQ(e.spaceID, "lumo");
    EXPECT_EQ(e.lane, "executor");
    EXPECT_EQ(e.verb, "runbook.step");
    EXPECT_EQ(e.ts, "2026-07-16T09:00:00Z");
    // Stops the test before the next line reads through an empty target.
    ASSERT_TRUE(e.target);
    EXPECT_EQ(e.target->path, repo);
    // Each a line the ledger would take.
    EXPECT_TRUE(e.encodeLine());
  }
  EXPECT_EQ(ids.size(), 3u);
  ASSERT_TRUE(entries[0].inverse);
  EXPECT_EQ(entries[0].inverse->kind, ActionLedgerEntry::Inverse::Kind::restoreGitConfig);
  EXPECT_EQ(entries[0].inverse->argv,
            (std::vector<std::string>{"git", "config", "--local", "--unset", "user.email"}));
  EXPECT_EQ(entries[0].verify, (ActionLedgerEntry::Verify{true, std::nullopt}));
  // The sample has a second wording in another script; this expects the English one.
  EXPECT_EQ(entries[1].summary, "set git user.name to Tovel");
  EXPECT_EQ(entries[1].outcomeReason, "exit 1");
  EXPECT_EQ(entries[2].tier, 3);
  EXPECT_EQ(entries[2].outcomeReason, "T3 needs your confirm token");

  const ExecutorReplayModel model = ExecutorSamples::replayModel(repo, kNow);
  using S = ExecutorReplayModel::Row::Status;
  ASSERT_EQ(model.rows.size(), 3u);
  EXPECT_EQ(model.rows[0].status, S::done);
  EXPECT_TRUE(model.rows[0].canUndo);
  EXPECT_EQ(model.rows[1].status, S::failed);
  EXPECT_TRUE(model.rows[1].canRetry);
  EXPECT_EQ(model.rows[2].status, S::needsYou);
  // A blocked step offers neither action: it waits for the operator's token.
  EXPECT_FALSE(model.rows[2].canUndo || model.rows[2].canRetry);
  // The counts run done, needs you, failed, which is not the order of the rows: there the failed
  // step comes second.
  EXPECT_EQ(model.countLine(), "1 done \u00b7 1 needs you \u00b7 1 failed");
}

}  // namespace
}  // namespace lumo
