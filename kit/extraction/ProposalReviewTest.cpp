/*
 * Drives keep, reject and undo over a real workspace in a temporary directory. The object under
 * test is given only the workspace and opens its own queue, store and ledgers for each operation,
 * so the tests see its effects through the files, using separate store and queue objects. Some
 * tests record an action by hand in order to check the undo alone.
 */
#include "kit/extraction/ProposalReview.hpp"

#include <gtest/gtest.h>
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {
namespace {

// A fixed stamp, so that tombstones can be compared whole.
const std::string kAt = "2026-07-06T10:00:00Z";

// Two calls with the same arguments give equal records, which lets the tests compare whole lists;
// a test that needs to tell twins apart changes a field afterwards.
StoredCommitment item(const std::string& description, const std::string& direction = "i_owe") {
  StoredCommitment c;
  c.description = description;
  c.direction = direction;
  c.sourceFile = "journal:2026-07-06";
  c.source = FactSource::perception;
  c.confidence = 0.9;
  return c;
}

class ProposalReviewTest : public ::testing::Test {
 protected:
  // The spaces must exist before anything is staged, because pendingProposals walks the
  // workspace's list of spaces. "Acme Corp" differs from its id, so a mix-up of id and display
  // name would show.
  void SetUp() override {
    workspace.ensureSpace("acme", "Acme Corp", "client", CloudPolicy::redacted);
    workspace.ensureSpace("beta", "Beta", "client", CloudPolicy::redacted);
  }
  std::vector<StoredCommitment> staged(const std::string& id = "acme") const {
    return pending.list(id);
  }
  std::vector<StoredCommitment> stored(const std::string& id = "acme") const {
    return store->commitments(id);
  }

  test::TempDir dir;
  Workspace workspace{dir.path()};
  std::shared_ptr<FileMemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
  PendingStore pending{workspace, store};
  ProposalReview review{workspace};
};

TEST_F(ProposalReviewTest, ListsEveryListedSpaceButNotTheGlobalQueue) {
  // beta is staged first, yet acme's rows must lead: the order comes from the spaces, not from the
  // time of staging.
  pending.stage("beta", {item("Send slides")});
  pending.stage("acme", {item("Send the proposal"), item("Book the room")});
  // nullopt addresses the global queue, so this fourth item must not appear among the rows.
  pending.stage(std::nullopt, {item("Global thing")});
  const auto rows = review.pendingProposals();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].spaceID, "acme");
  EXPECT_EQ(rows[0].display, "Acme Corp");
  EXPECT_EQ(rows[0].commitment.description, "Send the proposal");
  EXPECT_EQ(rows[1].commitment.description, "Book the room");
  EXPECT_EQ(rows[2].spaceID, "beta");
}

TEST_F(ProposalReviewTest, KeepAndUndoRoundTripThroughQueueAndStore) {
  const auto first = item("Send the proposal");
  auto second = item("Send the proposal");
  // The confidence is the only difference between the two, so equality shows which twin was moved;
  // approve picks the first one staged.
  second.confidence = 0.5;
  pending.stage("acme", {first, second});
  // A kept commitment with the same text but the other direction must survive the undo.
  store->addCommitments("acme", {item("Send the proposal", "they_owe")});

  review.approve("acme", "Send the proposal");
  // Position 0 is the item's place before it was taken out, which undo needs to put it back ahead
  // of its twin.
  EXPECT_EQ(review.lastCardAction(), LastCardAction::proposal("acme", first, true, 0));
  EXPECT_EQ(staged(), std::vector<StoredCommitment>{second});
  ASSERT_EQ(stored().size(), 2u);
  // Index 0 is still the "they_owe" record added beforehand; the kept one was appended after it.
  EXPECT_EQ(stored()[1], first);
  const auto memory = readFile(workspace.spaceDir("acme") / "MEMORY.md");
  ASSERT_TRUE(memory);
  EXPECT_NE(memory->find("you owe: Send the proposal"), std::string::npos);

  review.undoLastCardAction();
  EXPECT_FALSE(review.lastCardAction());
  // Undo removes by equality of the whole record, so the record sharing only the text stays.
  EXPECT_EQ(stored(), std::vector<StoredCommitment>{item("Send the proposal", "they_owe")});
  EXPECT_EQ(staged(), (std::vector<StoredCommitment>{first, second}));

  // Two undos in a row: the second has nothing left to revert.
  review.undoLastCardAction();
  EXPECT_EQ(staged().size(), 2u);
}

TEST_F(ProposalReviewTest, UndoOfAKeepLeavesAnUnreadableStoreAlone) {
  pending.stage("acme", {item("Send the proposal")});
  review.approve("acme", "Send the proposal");
  const auto file = store->fileFor("acme");
  // Replaces the store's file after the keep, so the undo cannot find the kept record; it then
  // returns before staging and leaves these bytes as they are.
  writeFileAtomically(file, "{not json");
  review.undoLastCardAction();
  EXPECT_EQ(readFile(file), "{not json");
  EXPECT_TRUE(staged().empty());  // nothing was taken out, so nothing comes back
}

TEST_F(ProposalReviewTest, RejectDropsEveryCopyAndUndoRestoresOne) {
  pending.stage("acme", {item("Send the proposal"), item("Book the room"),
                         item("Send the proposal", "they_owe")});
  const RejectionLedger ledger(workspace);
  // An older tombstone with the same key, there to show that undo takes back only the newest one.
  ledger.reject("acme", "Send the proposal", "2026-07-01T10:00:00Z");

  review.reject("acme", "Send the proposal", kAt);
  // Reject matches on the description alone, so the "they_owe" copy goes as well.
  EXPECT_EQ(staged(), std::vector<StoredCommitment>{item("Book the room")});
  ASSERT_EQ(ledger.all().size(), 2u);
  // The key joins space and description with "|"; the direction is not part of it.
  EXPECT_EQ(ledger.all()[1], (RejectedCommitment{"acme|Send the proposal", kAt}));
  EXPECT_TRUE(stored().empty());

  review.undoLastCardAction();
  EXPECT_EQ(ledger.all(),
            (std::vector<RejectedCommitment>{{"acme|Send the proposal", "2026-07-01T10:00:00Z"}}));
  // Only the first match was recorded, so the "i_owe" item returns at position 0 and the
  // "they_owe" copy does not come back.
  EXPECT_EQ(staged(),
            (std::vector<StoredCommitment>{item("Send the proposal"), item("Book the room")}));
}

// Undo puts a kept or dropped row back at its place in the queue, not at the end; a queue
// that shrank meanwhile takes it at its end.
TEST_F(ProposalReviewTest, UndoPutsTheRowBackAtItsPlace) {
  struct Case {
    std::string name;
    bool keep;
    bool shrink;  // the first row taken by someone else before the undo
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"keep", true, false, {"Call Ann", "Send the deck", "Book the room"}},
      {"drop", false, false, {"Call Ann", "Send the deck", "Book the room"}},
      {"keep, queue shrank", true, true, {"Book the room", "Send the deck"}},
  };
  for (const auto& c : cases) {
    // The cases share one workspace, so the queue is emptied before each.
    pending.removeMatching("acme", [](const auto&) { return true; });
    pending.stage("acme", {item("Call Ann"), item("Send the deck"), item("Book the room")});
    if (c.keep) {
      review.approve("acme", "Send the deck");
    } else {
      review.reject("acme", "Send the deck", kAt);
    }
    // "Send the deck" was recorded at position 1. With "Call Ann" gone the queue holds just "Book
    // the room", so position 1 is now its end.
    if (c.shrink)
      pending.removeMatching("acme", [](const auto& i) { return i.description == "Call Ann"; });
    review.undoLastCardAction();
    std::vector<std::string> descriptions;
    for (const auto& i : staged()) descriptions.push_back(i.description);
    EXPECT_EQ(descriptions, c.after) << c.name;
  }
}

TEST_F(ProposalReviewTest, RowsNoLongerStagedChangeNothing) {
  // Recorded first so that the test can see it survive: a call that finds nothing staged must not
  // replace what undo would revert.
  review.record(LastCardAction::brief("acme|Call Ann"));
  review.approve("acme", "Not staged");
  review.reject("acme", "Not staged", kAt);
  // Not a valid space id, so approve returns before it looks at a queue.
  review.approve("../x", "Not staged");
  EXPECT_EQ(review.lastCardAction(), LastCardAction::brief("acme|Call Ann"));
  EXPECT_TRUE(RejectionLedger(workspace).all().empty());
}

TEST_F(ProposalReviewTest, UndoOfABriefRemovesTheLatestVerdict) {
  const ResolutionLedger ledger(workspace);
  // Two verdicts under one key: undo must drop the later "done" and leave the snooze standing.
  ledger.resolve("acme", "Call Ann", CommitmentResolution::Status::snoozed, "2026-07-08", kAt);
  ledger.resolve("acme", "Call Ann", CommitmentResolution::Status::done, std::nullopt, kAt);
  // Writing a verdict does not pass through the review object, so the action is recorded by hand,
  // with the ledger's "space|description" key.
  review.record(LastCardAction::brief("acme|Call Ann"));
  review.undoLastCardAction();
  ASSERT_EQ(ledger.all().size(), 1u);
  EXPECT_EQ(ledger.all()[0].status, CommitmentResolution::Status::snoozed);
}

TEST_F(ProposalReviewTest, UndoAfterKeepRestoresTheOldDatesOnlyOverWhatKeepWrote) {
  auto overdue = item("Ship the deck");
  overdue.dueDate = "2026-06-20";
  store->replaceCommitments("acme", {overdue, item("Book the room")});
  // Read back from the store instead of assembled here, because undo compares the recorded lists
  // with what the store returns.
  const auto before = stored();
  auto after = before;
  // Makes the same two changes as keepStale, the new due date and the triaged flag, without
  // calling it.
  for (auto& c : after)
    if (c.description == "Ship the deck") c.dueDate = "2026-07-06", c.triaged = true;
  store->replaceCommitments("acme", after);
  review.record(LastCardAction::keptStale("acme", before, after));
  review.undoLastCardAction();
  EXPECT_EQ(stored(), before);
  EXPECT_FALSE(review.lastCardAction());

  // Changed since the keep (another process added a commitment): nothing is put back.
  store->replaceCommitments("acme", after);
  review.record(LastCardAction::keptStale("acme", before, after));
  auto changed = after;
  // One extra record makes the stored list differ from the recorded after list, so undo leaves all
  // of it alone, including the new due date.
  changed.push_back(item("Call the bank"));
  store->replaceCommitments("acme", changed);
  review.undoLastCardAction();
  ASSERT_EQ(stored().size(), 3u);
  for (const auto& c : stored()) {
    if (c.description == "Ship the deck") {
      EXPECT_EQ(c.dueDate, "2026-07-06");
    }
  }

  // A file that no longer decodes is never written.
  review.record(LastCardAction::keptStale("acme", before, after));
  const auto file = workspace.spaceDir("acme") / "commitments.json";
  // Cannot be decoded, so the update behind the undo must not write; the test then compares the
  // file byte for byte.
  writeFileAtomically(file, "[{broken");
  review.undoLastCardAction();
  EXPECT_EQ(readFile(file), "[{broken");
}

}  // namespace
}  // namespace lumo
