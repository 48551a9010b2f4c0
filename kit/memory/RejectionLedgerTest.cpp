/*
 * Exercises the tombstone file through the public methods, with a fixture supplying the ledger and
 * its workspace. The tests follow tombstones through undo, renaming and removal, and compare raw
 * file contents where the write itself matters.
 */
#include "kit/memory/RejectionLedger.hpp"

#include <gtest/gtest.h>

#include "kit/memory/test/TempFolder.hpp"

namespace lumo {
namespace {

using test::slurp;
using test::writeFixture;
using Texts = std::vector<std::string>;

using RejectionLedgerTest = test::LedgerTest<RejectionLedger>;

TEST_F(RejectionLedgerTest, DescriptionsComeBackWholeInFileOrderWithDuplicates) {
  ledger.reject("acme", "spam thing", "t1");
  ledger.reject("acme-old", "not mine", "t2");
  // A description containing the key's own separator must come back whole, so the split has to
  // happen right after the space name.
  ledger.reject("acme", "a | b", "t3");
  ledger.reject("acme", "spam thing", "t4");
  EXPECT_EQ(ledger.rejectedDescriptions("acme"), (Texts{"spam thing", "a | b", "spam thing"}));
  EXPECT_EQ(ledger.rejectedDescriptions("acme-old"), (Texts{"not mine"}));
  // "acm" is a prefix of both stored spaces and must match neither.
  EXPECT_TRUE(ledger.rejectedDescriptions("acm").empty());

  ledger.undoLast("acme", "spam thing");
  EXPECT_EQ(ledger.rejectedDescriptions("acme"), (Texts{"spam thing", "a | b"}));
  ASSERT_EQ(ledger.all().size(), 3u);
  EXPECT_EQ(ledger.all()[0].at, "t1") << "the earlier tombstone stays";
}

TEST_F(RejectionLedgerTest, UndoOfAMissingTombstoneStillWritesTheFile) {
  ledger.undoLast("acme", "never rejected");
  EXPECT_EQ(slurp(ledger.url()), "[]");
}

TEST_F(RejectionLedgerTest, MergeRefileAndRewordCarryTombstones) {
  ledger.reject("old-co", "spam thing", "t1");
  ledger.reject("new-co", "keep out", "t2");
  ledger.reject("old-co", "promo", "t3");

  EXPECT_EQ(ledger.rekey("old-co", "new-co"), 2);
  // The merged tombstones keep their places in the file: the one already in new-co stays between
  // the two that were renamed.
  EXPECT_EQ(ledger.rejectedDescriptions("new-co"), (Texts{"spam thing", "keep out", "promo"}));
  EXPECT_TRUE(ledger.rejectedDescriptions("old-co").empty());

  EXPECT_EQ(ledger.migrate("promo", "new-co", "third"), 1);
  EXPECT_EQ(ledger.rekeyDescription("third", "promo", "promotion"), 1);
  EXPECT_EQ(ledger.rejectedDescriptions("third"), (Texts{"promotion"}));

  const std::string bytes = slurp(ledger.url());
  EXPECT_EQ(ledger.migrate("never rejected", "new-co", "third"), 0);
  EXPECT_EQ(slurp(ledger.url()), bytes);

  // Two remain, "spam thing" and "keep out", because "promo" has already moved to third.
  EXPECT_EQ(ledger.remove("new-co"), 2);
  EXPECT_EQ(slurp(ledger.url()).find("new-co"), std::string::npos);
}

TEST_F(RejectionLedgerTest, UndecodableFileIsKeptAsideWhenTheNextTombstoneIsWritten) {
  // The key is well formed but the numeric "at" makes the record undecodable, so "x" is not
  // reported as rejected.
  writeFixture(ledger.url(), R"([{"key": "acme|x", "at": 7}])");
  EXPECT_TRUE(ledger.rejectedDescriptions("acme").empty());
  ledger.reject("acme", "y", "t");
  EXPECT_EQ(ledger.rejectedDescriptions("acme"), (Texts{"y"}));
  EXPECT_EQ(test::countFilesNamed(workspace.agentDir(), "commitment-rejections.json.corrupt-"), 1);
}

}  // namespace
}  // namespace lumo
