// The callers that read and write commitments on a workspace whose memory lives in
// brain.db: each edit must be visible through the database, never land in a JSON file.

#include <gtest/gtest.h>
#include <functional>
#include "kit/base/Time.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallTriage.hpp"
#include "kit/extraction/DistillRunner.hpp"
#include "kit/extraction/ProposalReview.hpp"
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/SQLiteMemoryStore.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/perception/DayJournal.hpp"

namespace lumo {
namespace {

// A fixed date keeps the cases independent of the real clock; items due 2026-07-01 are five days
// overdue against it.
const std::string kToday = "2026-07-06";

StoredCommitment owed(std::string description, std::optional<std::string> due = std::nullopt) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = "i_owe";
  c.dueDate = std::move(due);
  c.sourceFile = "journal:2026-07-01";
  return c;
}

// Gives the expected form of an item after a stale keep or a due chip: due moved to today and
// marked triaged. It takes a copy, so the caller's item can still serve as the "before" value.
StoredCommitment dueToday(StoredCommitment c) {
  c.dueDate = kToday;
  c.triaged = true;
  return c;
}

// What the cases decide: wording, direction, due date and triage mark (staging and
// keeping fill in the rest).
std::vector<std::string> shape(const std::vector<StoredCommitment>& items) {
  // An item becomes one line such as "Send the invoice | i_owe | 2026-07-06 | triaged", with "-"
  // for a missing due date. The list order is kept, so comparing two shapes also compares order.
  std::vector<std::string> out;
  for (const auto& c : items)
    out.push_back(c.description + " | " + c.direction + " | " + c.dueDate.value_or("-") +
                  (c.triaged ? " | triaged" : ""));
  return out;
}

// Gives each test its own temporary workspace with one space, "acme", configured for the SQLite
// backend. Tests seed and inspect it through `store`, while the code under test receives only the
// workspace and has to find the backend itself.
class ConfiguredStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The day cache is cleared without a DayJournal instance, so it is not tied to this workspace;
    // clearing it first keeps entries of an earlier test out of this one.
    DayJournal::clearDayCache();
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    // The backend has to be saved before the factory runs, because the factory is given nothing
    // but the workspace to choose from.
    StoreConfig::save(StoreConfig{StoreBackend::sqlite}, workspace);
    store = MemoryStoreFactory::make(workspace);
    // If the factory chose another backend, the tests would prove nothing about the database. A
    // fatal failure in SetUp keeps the test body from running.
    ASSERT_NE(std::dynamic_pointer_cast<SQLiteMemoryStore>(store), nullptr);
  }
  // Builds a new PendingStore for each look, so the answer does not depend on an instance that a
  // test used earlier.
  std::vector<StoredCommitment> staged() const {
    return PendingStore(workspace, store).list("acme");
  }

  // Declaration order matters: workspace is built from dir.path(), and destruction runs in
  // reverse, so the store and the workspace go before the directory does.
  test::TempDir dir;
  Workspace workspace{dir.path()};
  std::shared_ptr<MemoryStore> store;
};

// One edit with its before and after state. `act` gets only the workspace, as the real callers do,
// so an edit that bypassed the configured backend would leave `after` unmatched.
struct Case {
  const char* name;
  std::vector<StoredCommitment> stored;  // in brain.db before the action
  std::vector<StoredCommitment> queued;  // staged for review before the action
  std::function<void(const Workspace&)> act;
  std::vector<StoredCommitment> after;  // what brain.db holds afterwards
};

TEST_F(ConfiguredStoreTest, EveryEditLandsInTheDatabase) {
  // `deck` has no due date and plays the proposal, `stale` is the overdue item being edited, and
  // `other` is a bystander that each edit must leave alone.
  const auto deck = owed("Send the deck");
  const auto stale = owed("Send the invoice", "2026-07-01");
  const auto other = owed("Book the venue", "2026-07-01");
  const std::vector<Case> cases = {
      {"keeping a proposal",
       {},
       {deck},
       [](const Workspace& ws) { ProposalReview(ws).approve("acme", "Send the deck"); },
       {deck}},
      {"undoing a kept proposal",
       {other, deck},
       {},
       [&](const Workspace& ws) {
         ProposalReview review(ws);
         // This review object did not do the keeping, since the item was seeded straight into the
         // store, so the action is recorded by hand to give undo something to reverse.
         review.record(LastCardAction::proposal("acme", deck, true));
         review.undoLastCardAction();
       },
       {other}},
      {"keeping a stale item",
       {stale, other},
       {},
       [](const Workspace& ws) {
         ProposalReview(ws).keepStale("acme", "Send the invoice", kToday);
       },
       {dueToday(stale), other}},
      {"undoing a stale keep",
       {stale, other},
       {},
       [](const Workspace& ws) {
         ProposalReview review(ws);
         // ASSERT_TRUE works here because the lambda returns void; on failure it leaves only the
         // lambda, and the checks in the loop still run.
         ASSERT_TRUE(review.keepStale("acme", "Send the invoice", kToday));
         review.undoLastCardAction();
       },
       {stale, other}},
      {"a call's due chip on a stored item",
       {stale, other},
       {},
       [&](const Workspace& ws) {
         EXPECT_TRUE(CallTriage::apply(CallTriage::Choice::today, "acme", stale, kToday, ws));
       },
       {dueToday(stale), other}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one workspace, so both the stored list and the queue are reset before each
    // action. The predicate below matches every staged item, which stops an earlier row's
    // proposals from carrying over.
    store->replaceCommitments("acme", c.stored);
    PendingStore(workspace, store).removeMatching("acme", [](const auto&) { return true; });
    if (!c.queued.empty()) PendingStore(workspace, store).stage("acme", c.queued);
    c.act(workspace);
    // Reads through a store newly requested from the factory and not through `store`, as a
    // separate caller would see the result.
    EXPECT_EQ(shape(MemoryStoreFactory::make(workspace)->commitments("acme")), shape(c.after));
    EXPECT_FALSE(std::filesystem::exists(workspace.spaceDir("acme") / "commitments.json"))
        << "nothing goes to the JSON files";
  }
}

// The table above checks only what is stored; this follows the same undo through the review queue,
// where the proposal has to reappear.
TEST_F(ConfiguredStoreTest, UndoingAKeptProposalStagesItAgain) {
  const auto deck = owed("Send the deck");
  PendingStore(workspace, store).stage("acme", {deck});
  // One review object does both the approval and the undo, so the undo has an action to reverse.
  ProposalReview review(workspace);
  review.approve("acme", "Send the deck");
  ASSERT_EQ(store->commitments("acme").size(), 1u);
  EXPECT_TRUE(staged().empty());
  review.undoLastCardAction();
  EXPECT_TRUE(store->commitments("acme").empty());
  // Fatal on purpose, because the next line indexes the first element.
  ASSERT_EQ(staged().size(), 1u);
  EXPECT_EQ(staged()[0].description, "Send the deck");
}

TEST_F(ConfiguredStoreTest, DistillingKnowsWhatTheDatabaseHolds) {
  // Written straight to the database, so the runner can know of this commitment only by reading
  // the configured store.
  store->addCommitments("acme", {owed("Send the revised proposal")});
  Observation o;
  o.at = "2026-07-06T09:00:00Z";
  o.until = "2026-07-06T09:01:00Z";
  o.space = "acme";
  o.app = "org.mozilla.thunderbird";
  o.appName = "Thunderbird";
  o.title = "notes";
  o.text =
      "Weekly sync about the launch. We agreed on the scope and I will send the revised "
      "proposal by Friday.";
  DayJournal(workspace).append(o, kToday);
  test::HostedModel model;
  // The scripted reply proposes the same wording that is already stored, so a runner that missed
  // the database would stage a duplicate.
  model.reply(test::extractionReply("Acme", test::commitmentJson("Send the revised proposal")));
  ManualClock clock{*parseIso("2026-07-06T12:00:00Z")};

  // Keeps whatever the run prints out of the test log; the captured text is fetched to end the
  // capture and then dropped.
  testing::internal::CaptureStdout();
  const auto result = DistillRunner::run(workspace, kToday, model.provider(), clock);
  testing::internal::GetCapturedStdout();
  // Shows that the journal entry really was processed. Without it, the zero staged below would
  // also hold for a run that did nothing.
  EXPECT_EQ(result.blocks, 1);
  EXPECT_EQ(result.staged, 0) << "already stored in brain.db";
  EXPECT_TRUE(staged().empty());
}

}  // namespace
}  // namespace lumo
