/*
 * Checks build and countLine on small hand-made tapes whose entries differ in the fields that
 * decide a row's status and offers. The first test takes the three-entry tape as it is; the second
 * extends it so that retries, undos and skipped entries meet in one session.
 */
#include "kit/hands/ExecutorReplayModel.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Entry = ActionLedgerEntry;
using Status = ExecutorReplayModel::Row::Status;

// `inverse` decides whether the entry carries a way back, which a done entry needs to offer Undo;
// the target path "/r" is what the rows are expected to show.
Entry entry(const std::string& id, const std::string& summary, int tier, Entry::Outcome outcome,
            bool inverse, std::optional<std::string> reason = std::nullopt) {
  Entry e;
  e.id = id;
  e.ts = "2025-03-04T09:15:00Z";
  e.spaceID = "acme";
  e.sessionID = "S";
  e.lane = "executor";
  e.tier = tier;
  e.verb = "runbook.step";
  e.summary = summary;
  e.target =
      Entry::Target{std::nullopt, std::nullopt, std::nullopt, "/r", std::nullopt, std::nullopt};
  if (inverse) e.inverse = Entry::Inverse{Entry::Inverse::Kind::restoreGitConfig, {}, {}, {}};
  e.outcome = outcome;
  e.outcomeReason = std::move(reason);
  return e;
}

// One entry for each of the three counters, at indexes 0, 1 and 2; the tests address rows by these
// positions.
std::vector<Entry> tape() {
  return {entry("D", "set email", 2, Entry::Outcome::done, true),
          entry("F", "set name", 2, Entry::Outcome::failed, false, "exit 1"),
          entry("B", "push", 3, Entry::Outcome::blocked, false, "needs token")};
}

TEST(ExecutorReplayModel, BuildsRowsCountsAndOffers) {
  const auto model = ExecutorReplayModel::build("S", tape(), {}, std::nullopt, true);
  EXPECT_EQ(model.countLine(), "1 done \u00B7 1 needs you \u00B7 1 failed");
  ASSERT_EQ(model.rows.size(), 3u);
  EXPECT_EQ(model.rows[0], (ExecutorReplayModel::Row{"D", "runbook.step", "set email", "acme", 2,
                                                     Status::done, true, false, "/r"}));
  EXPECT_EQ(model.rows[1].status, Status::failed);
  EXPECT_TRUE(model.rows[1].canRetry);
  EXPECT_FALSE(model.rows[1].canUndo);
  EXPECT_EQ(model.rows[2].status, Status::needsYou);
  // Blocked is not failed, so Retry stays off here even though retryAvailable is true.
  EXPECT_FALSE(model.rows[2].canUndo || model.rows[2].canRetry);

  const auto noRetry = ExecutorReplayModel::build("S", tape(), {}, std::nullopt, false);
  for (const auto& row : noRetry.rows) EXPECT_FALSE(row.canRetry) << row.ledgerID;
}

TEST(ExecutorReplayModel, RetriesUndosAndSkippedEntries) {
  auto entries = tape();
  // Shares its summary with F, which moves the last attempt at "set name" from index 1 to index 3.
  entries.push_back(entry("R", "set name", 2, Entry::Outcome::done, true, "read back ok"));
  Entry undo = entry("U", "Undo \u2014 set email", 2, Entry::Outcome::undone, false);
  undo.undoOf = "D";
  entries.push_back(undo);
  entries.push_back(entry("P", "draft", 0, Entry::Outcome::produced, false));
  // Nothing later repeats this summary and retryAvailable is true, so tier 3 alone withholds
  // Retry.
  entries.push_back(entry("T", "force push", 3, Entry::Outcome::failed, false, "exit 1"));
  const auto model = ExecutorReplayModel::build("S", entries, {"D"}, "hands paused", true);
  ASSERT_EQ(model.rows.size(), 5u);  // the undo and the produced entry make no row
  EXPECT_EQ(model.rows[0].status, Status::undone);
  EXPECT_FALSE(model.rows[0].canUndo);
  EXPECT_FALSE(model.rows[1].canRetry) << "attempted again later";
  EXPECT_FALSE(model.rows[3].canRetry) << "a done retry never offers Retry";
  EXPECT_FALSE(model.rows[4].canRetry) << "a failed t3 step never offers Retry";
  // D is reversed and drops out, leaving R; F still counts as failed beside T although R
  // succeeded.
  EXPECT_EQ(model.doneCount, 1);
  EXPECT_EQ(model.failedCount, 2);
  EXPECT_EQ(model.pausedReason, "hands paused");

  const auto empty = ExecutorReplayModel::build("S", {}, {}, std::nullopt, true);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(empty.countLine(), "0 done");
}

}  // namespace
}  // namespace lumo
