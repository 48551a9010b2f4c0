/*
 * Checks the snooze marks at two levels: the direct decoder against the document decoder on the
 * same bytes, then the ledger on real files in a temporary workspace. The ledger tests write
 * through one call and read back through another, or compare the raw bytes, so they cover the
 * file's content as well as the returned values.
 */
#include "kit/memory/SnoozeLedger.hpp"

#include <gtest/gtest.h>

#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace lumo {

// GoogleTest finds this by argument lookup, so it must stay in the type's namespace, outside the
// unnamed one. Failures then print "a|x @ 2026-07-05".
void PrintTo(const SnoozeEntry& e, std::ostream* os) { *os << e.key << " @ " << e.day; }

namespace {

using test::slurp;
using test::writeFixture;
using Keys = std::set<std::string>;

using SnoozeLedgerTest = test::LedgerTest<SnoozeLedger>;

// The marks' own decoder against the document path: the same marks and the same refusals.
TEST(SnoozeList, DecodesAsTheDocumentDoes) {
  // The checks after the loop pick cases by index (1, 2 and 4), so a new case belongs at the end.
  // When a name repeats, its last value counts: case 2 gives "a|z" on 2026-07-03, and case 4 is
  // refused because its last key is the number 1.
  const std::vector<std::string> cases = {
      "[]",
      R"([{"key": "a|x", "day": "2026-07-01"}, {"day": "2026-07-02", "key": "a|y", "n": [{}]}])",
      R"([{"key": "a|x", "key": "a|z", "day": "2026-07-01", "day": "2026-07-03"}])",
      R"([{"key": 1, "key": "a|z", "day": "2026-07-01"}])",
      R"([{"key": "a|z", "key": 1, "day": "2026-07-01"}])",
      R"([{"key": "a|x", "day": null}])",
      R"([{"key": "a|x", "day": {}}])",
      R"([{"key": "a|x"}])",
      R"([{"key": "a|x", "day": "2026-07-01"}, 5])",
      R"({"key": "a|x", "day": "2026-07-01"})",
      "[{\"key\": \"a|\xC3\", \"day\": \"d\"}]",
      "[{\"key\": \"a|x\", \"day\": \"d\"}",
      "",
      "[{\"key\": \"a|x\", \"day\": \"d\", \"n\": " + std::string(70, '[') + std::string(70, ']') +
          "}]",
  };
  for (const auto& bytes : cases) {
    const auto expected = LedgerFile::decodeAsDocument<SnoozeEntry>(bytes);
    const auto decoded = decodeSnoozeList(bytes);
    // This has to be an ASSERT: the comparison below dereferences both results.
    ASSERT_EQ(decoded.has_value(), expected.has_value()) << bytes;
    if (expected) {
      EXPECT_EQ(*decoded, *expected) << bytes;
    }
  }
  EXPECT_EQ(decodeSnoozeList(cases[2])->front(), (SnoozeEntry{"a|z", "2026-07-03"}));
  EXPECT_EQ(decodeSnoozeList(cases[1])->size(), 2u);
  EXPECT_FALSE(decodeSnoozeList(cases[4]));
}

TEST_F(SnoozeLedgerTest, OneMarkPerKeyAndOnlyTodaysMarksSurviveASnooze) {
  // One mark lies before the snoozed day and one after it. Both must go, since days are compared
  // for equality and a later day gets no special treatment.
  writeFixture(ledger.url(), R"([{"key": "a|old", "day": "2026-07-01"},
                                 {"key": "a|future", "day": "2026-07-09"}])");
  ledger.snooze("a", "x", "2026-07-05");
  ledger.snooze("a", "x", "2026-07-05");
  // The same description in another space is another key, "b|x", so it is a second mark and not a
  // repeat.
  ledger.snooze("b", "x", "2026-07-05");
  EXPECT_EQ(ledger.all(), (std::vector<SnoozeEntry>{{"a|x", "2026-07-05"}, {"b|x", "2026-07-05"}}));
  EXPECT_EQ(ledger.snoozedToday("2026-07-05"), (Keys{"a|x", "b|x"}));
  EXPECT_TRUE(ledger.snoozedToday("2026-07-06").empty());

  ledger.snooze("a", "y", "2026-07-06");
  EXPECT_EQ(ledger.all(), (std::vector<SnoozeEntry>{{"a|y", "2026-07-06"}}));
}

TEST_F(SnoozeLedgerTest, UnsnoozeRemovesOnlyThatDaysMarkButAlwaysWrites) {
  // Nothing has been marked yet, and the call still leaves an empty list on disk.
  ledger.unsnooze("a|x", "2026-07-05");
  EXPECT_EQ(slurp(ledger.url()), "[]");

  writeFixture(ledger.url(),
               R"([{"key": "a|x", "day": "2026-07-04"}, {"key": "a|x", "day": "2026-07-05"}])");
  // The key matches both marks but the day matches neither, so both stay.
  ledger.unsnooze("a|x", "2026-07-06");
  EXPECT_EQ(ledger.all().size(), 2u);
  ledger.unsnooze("a|x", "2026-07-05");
  EXPECT_EQ(ledger.all(), (std::vector<SnoozeEntry>{{"a|x", "2026-07-04"}}));
}

TEST_F(SnoozeLedgerTest, ForgettingAndMergingASpaceLeaveNoMarkUnderItsId) {
  ledger.snooze("old-co", "call back", "2026-07-05");
  // This id starts with "old-co" but is a different space, so the rename and the removal must
  // leave it alone. The description "a|b" further down contains the separator itself: only the
  // part before the first one is the space.
  ledger.snooze("old-co-2", "unrelated", "2026-07-05");
  ledger.snooze("new-co", "call back", "2026-07-05");
  ledger.snooze("old-co", "a|b", "2026-07-05");

  // Two marks are renamed, "call back" and "a|b", and the count stays 2 although one of them is
  // then dropped as a duplicate.
  EXPECT_EQ(ledger.rekey("old-co", "new-co"), 2);
  // The survivor already had "call back" for the day: one mark remains.
  EXPECT_EQ(ledger.all(), (std::vector<SnoozeEntry>{{"new-co|call back", "2026-07-05"},
                                                    {"old-co-2|unrelated", "2026-07-05"},
                                                    {"new-co|a|b", "2026-07-05"}}));
  EXPECT_EQ(ledger.remove("new-co"), 2);
  EXPECT_EQ(ledger.remove("new-co"), 0);
  EXPECT_EQ(slurp(ledger.url()).find("new-co"), std::string::npos);
  EXPECT_EQ(ledger.snoozedToday("2026-07-05"), (Keys{"old-co-2|unrelated"}));
}

TEST_F(SnoozeLedgerTest, UndecodableFileIsSetAsideByTheNextSnooze) {
  // The only mark has no day, so it cannot be decoded. Reading gives no marks, and the next snooze
  // starts a new list while the old file is kept under another name.
  writeFixture(ledger.url(), R"([{"key": "a|x"}])");
  EXPECT_TRUE(ledger.snoozedToday("2026-07-05").empty());
  ledger.snooze("a", "y", "2026-07-05");
  EXPECT_EQ(ledger.snoozedToday("2026-07-05"), (Keys{"a|y"}));
  EXPECT_EQ(test::countFilesNamed(workspace.agentDir(), "snoozed.json.corrupt-"), 1);
}

}  // namespace
}  // namespace lumo
