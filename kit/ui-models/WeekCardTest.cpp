/*
 * Tests the week's path from files to counts, then the texts, styles and push timing built on it.
 * The gathering test writes real ledgers into a temporary workspace, while the others mostly fill
 * in a review or rollup by hand and check exact strings. Dates are fixed and local zones are
 * pinned where they matter, so the results do not depend on when or where the tests run.
 */
#include "kit/ui-models/WeekCard.hpp"

#include <gtest/gtest.h>

#include "kit/base/Defaults.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/obligations/PromiseLoop.hpp"
#include "kit/ui-models/test/WeekRecords.hpp"

namespace lumo {
namespace {

// Stored calls as a fixture: nothing records calls on this machine yet.
class FixtureCallHistory final : public CallHistoryReader {
 public:
  // Returns a copy, so the test can set the public vector freely before gathering.
  std::vector<CallRecord> list() const override { return calls; }
  bool hasRecord(const std::string&) const override { return false; }
  std::vector<CallRecord> calls;
};

using test::call;
using test::promise;

// Puts records inside and outside the window 2026-07-10T17:00:00Z to 2026-07-17T17:00:00Z and
// expects only the inside ones to count.
TEST(WeekCard, GathersTheWeekFromTheLedgersAndTheCalls) {
  test::ScopedTimeZone zone("UTC");
  test::TempDir dir;
  Workspace workspace(dir.path());
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  workspace.ensureSpace("blue", "Blue Harbor", "client", CloudPolicy::redacted);
  const auto now = *parseIso("2026-07-17T17:00:00Z");
  std::filesystem::create_directories(workspace.agentDir());
  // One row inside the window, one from 2026-07-01 before it and one that is no row at all:
  // together they must give a single draft.
  writeFileAtomically(workspace.agentDir() / "insert-log.tsv",
                      "2026-07-15T09:00:00Z\tacme\tcom.apple.mail\tcloud\t120\n"
                      "2026-07-01T09:00:00Z\tacme\tcom.apple.mail\tcloud\t120\n"
                      "garbage line\n");
  UsageLedger(workspace).recordEvent("hero_moment", "blue", "h", 3, std::nullopt,
                                     *parseIso("2026-07-16T10:00:00Z"));
  ResolutionLedger(workspace).resolve("acme", "send the deck", CommitmentResolution::Status::done,
                                      std::nullopt, "2026-07-16T12:00:00Z");
  DayJournal promises(workspace.promiseJournalDir());
  // The caught and the fulfilled promise count separately, one each. The third sits in the journal
  // day 2026-07-02, before the first day read, so it never reaches the builder.
  promises.append(promise("2026-07-14T10:00:00Z", "blue", "caught"), "2026-07-14");
  promises.append(promise("2026-07-15T10:00:00Z", "blue", "fulfilled"), "2026-07-15");
  promises.append(promise("2026-07-02T10:00:00Z", "blue", "caught"), "2026-07-02");
  FixtureCallHistory history;
  // The second call is from 2026-07-09, a day before the start, so one call with 4 commitments
  // remains.
  history.calls = {call("2026-07-16T15:00:00Z", "2026-07-16T16:37:00Z", "acme", 4),
                   call("2026-07-09T15:00:00Z", "2026-07-09T15:10:00Z", "acme", 1)};

  const auto week = WeekCard::gather(workspace, promises, history, now, "");
  EXPECT_EQ(week.review.since, "2026-07-10T17:00:00Z");
  EXPECT_EQ(week.review.until, "2026-07-17T17:00:00Z");
  EXPECT_EQ(week.review.draftsInserted, 1);
  EXPECT_EQ(week.review.surfacedForgotten, 1);
  EXPECT_EQ(week.review.commitmentsCleared, 1);
  EXPECT_EQ(week.review.callsCaptured, 1);
  EXPECT_EQ(week.review.callCommitments, 4);
  EXPECT_EQ(week.review.promisesCaught, 1);
  EXPECT_EQ(week.review.promisesKept, 1);
  ASSERT_EQ(week.calls.size(), 1u);
  // 15:00 to 16:37 is 97 minutes, and 2026-07-16 is a Thursday. The row shows the space's display
  // name, not its id.
  EXPECT_EQ(week.calls[0].text, "Thu \u00b7 Acme \u00b7 97m \u2014 caught 4 commitments");

  // Unreadable ledgers and an empty history count nothing.
  test::TempDir other;
  Workspace broken(other.path());
  std::filesystem::create_directories(broken.agentDir());
  // Both ledgers hold broken JSON and there is no insert log; gathering must still return a week,
  // with zero receipts.
  writeFileAtomically(broken.agentDir() / "usage-ledger.jsonl", "{not json\n");
  writeFileAtomically(broken.agentDir() / "commitment-resolutions.json", "[{");
  const auto none =
      WeekCard::gather(broken, DayJournal(broken.promiseJournalDir()), NoCallHistory(), now, "");
  EXPECT_EQ(none.review.totalReceipts, 0);
  EXPECT_TRUE(none.calls.empty());
}

TEST(WeekCard, Texts) {
  EXPECT_EQ(WeekCard::rangeLabel("2026-03-06T00:00:00Z", "2026-03-13T00:00:00Z"),
            "Mar 6 \u2013 Mar 13");
  // A range over the new year shows no years, just the two days.
  EXPECT_EQ(WeekCard::rangeLabel("2026-12-31T23:00:00Z", "2027-01-07T23:00:00Z"),
            "Dec 31 \u2013 Jan 7");
  // The first bound is cut to its first ten characters, "not a date". The second has the form of a
  // day, but February has no 30th, so it is shown as written and not as "Feb 30".
  EXPECT_EQ(WeekCard::rangeLabel("not a date at all", "2026-02-30T00:00:00Z"),
            "not a date \u2013 2026-02-30");

  using R = WeekReview::SpaceRollup;
  struct Case {
    R rollup;
    std::string detail;
  };
  // Just the first two fields are given, so every count starts at zero and each case sets the ones
  // it needs.
  R drafts{"a", "A"};
  drafts.draftsInserted = 1;
  R kept{"a", "A"};
  kept.promisesKept = 2;
  // Sets every count except promisesKept, so the expected text fixes the order of the pieces and
  // shows that ", n kept" is left out at zero. Its ones and larger counts check both singular and
  // plural.
  R busy{"a", "A"};
  busy.draftsInserted = 2;
  busy.surfacedForgotten = 3;
  busy.callsCaptured = 1;
  busy.callCommitments = 1;
  busy.promisesCaught = 1;
  busy.commitmentsCleared = 4;
  busy.catchesFixed = 1;
  R calls{"a", "A"};
  calls.callsCaptured = 2;
  const std::vector<Case> cases = {
      {drafts, "1 draft typed"},
      {kept, "0 promises caught, 2 kept"},
      {calls, "2 calls"},
      {busy,
       "2 drafts typed \u00b7 3 surfaced \u00b7 1 call (1 commitment) \u00b7 1 promise caught "
       "\u00b7 4 marked done \u00b7 1 number fixed"},
      {R{"a", "A"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WeekCard::spaceDetail(c.rollup), c.detail);

  // Three rows fit on the card, so the line starts with the fourth, where "call" must be singular.
  EXPECT_FALSE(WeekCard::overflowLine(3));
  EXPECT_EQ(WeekCard::overflowLine(4), "  +1 more call this week");
  EXPECT_EQ(WeekCard::overflowLine(5), "  +2 more calls this week");
}

TEST(WeekCard, LinesAndSpokenNameLeaveTheCallsLineToTheRows) {
  WeekReview review;
  review.since = "2026-07-06T00:00:00Z";
  review.until = "2026-07-13T00:00:00Z";
  review.callsCaptured = 5;
  review.draftsInserted = 2;
  // The total is set by hand and must agree with the counts above: 5 calls and 2 drafts make 7.
  review.totalReceipts = 7;
  review.spaces.push_back({"acme", "Acme"});
  review.spaces[0].callsCaptured = 5;
  review.spaces[0].draftsInserted = 2;
  std::vector<WeekCallReceipt> rows;
  for (int i = 0; i < 5; ++i)
    rows.push_back({"t" + std::to_string(i), "Acme", "call " + std::to_string(i), 0});

  // With rows present the calls line goes and the drafts line is all that remains; without them
  // the calls line comes first.
  const auto withRows = WeekCard::shownLines(review, true);
  ASSERT_EQ(withRows.size(), 1u);
  EXPECT_EQ(withRows[0].kind, WeekReceiptLine::Kind::drafts);
  EXPECT_EQ(WeekCard::shownLines(review, false).front().kind, WeekReceiptLine::Kind::calls);
  // Five rows were passed: three are spoken, the other two become the overflow sentence, and the
  // drafts line follows with its space.
  EXPECT_EQ(WeekCard::accessibilityLabel(review, rows),
            review.headline() +
                ". call 0. call 1. call 2. 2 more calls this week. typed 2 drafts straight into "
                "your apps. Acme");
  // The headline's lead is gone here, since the window's title already says it.
  EXPECT_EQ(WeekCard::windowSubtitle(review),
            "Jul 6 \u2013 Jul 13 \u00b7 7 receipts across 1 space");

  // The rows are still passed, which shows that a zero total silences them.
  review.totalReceipts = 0;
  EXPECT_EQ(WeekCard::accessibilityLabel(review, rows), review.headline() + ". No receipts yet.");
}

TEST(WeekCard, StyledRowsColourOnlyTheirMarks) {
  const auto row = WeekCard::callRowText({"t", "Acme", "Thu \u00b7 Acme \u00b7 97m", 4}, 12.5, 17);
  EXPECT_EQ(row.text, "\u25cf Thu \u00b7 Acme \u00b7 97m");
  // Offset 0 lies in the bullet, so 12.5 - 3 = 9.5. The bullet takes 3 bytes and the space 1, so
  // offset 4 below is the first byte of the text.
  EXPECT_EQ(row.styleAt(0).pointSize, 9.5);
  EXPECT_EQ(row.styleAt(4).pointSize, 12.5);
  EXPECT_EQ(row.hangingIndent, 17);

  WeekReceiptLine surfaced{WeekReceiptLine::Kind::surfaced, "surfaced 1 thing", "Acme, Blue"};
  // The surfaced mark keeps the body size and differs by its accent colour; offset 5 is past the
  // mark and back to the body colour.
  const auto line = WeekCard::receiptLineText(surfaced, 12.5, 11.5, 17);
  EXPECT_EQ(line.text, "\u2726 surfaced 1 thing\nAcme, Blue");
  EXPECT_EQ(line.styleAt(0).color, PaletteColor::accent);
  EXPECT_EQ(line.styleAt(5).color, PaletteColor::white82);
  // Looks the position up, since the attribution begins after a mark of several bytes and a
  // newline.
  const auto attribution = line.text.find("Acme");
  EXPECT_EQ(line.styleAt(attribution).color, PaletteColor::white62);
  EXPECT_EQ(line.styleAt(attribution).pointSize, 11.5);
  WeekReceiptLine calls{WeekReceiptLine::Kind::calls, "2 calls captured", std::nullopt};
  // The calls kind is the one whose mark shrinks: 13 - 3 = 10.
  EXPECT_EQ(WeekCard::receiptLineText(calls, 13, 12, 18).styleAt(0).pointSize, 10);
}

TEST(WeekCard, PushesOncePerWeekWithReceiptsWhileSeeing) {
  // The slot follows local time: 17:00 in Berlin is 15:00 UTC in July. Clocks go back on
  // 2026-10-25, so the wait from Friday 2026-10-23 to the next slot is 169 hours, not 168.
  test::ScopedTimeZone zone("Europe/Berlin");
  InMemoryDefaults defaults;
  WeekReview review;
  review.totalReceipts = 3;
  const auto friday = *parseIso("2026-07-17T15:00:00Z");  // 17:00 in Berlin
  EXPECT_EQ(WeekCard::weeklyPushKey(review, defaults, false, friday, ""), "2026-W29");
  // The same review and time as above, so being blinded is the one reason for the refusal.
  EXPECT_FALSE(WeekCard::weeklyPushKey(review, defaults, true, friday, ""));
  // The stored key equals the current week's, so the card counts as shown. The key is set by the
  // test because weeklyPushKey does not write it.
  defaults.set(WeekCard::lastShownKey, "2026-W29");
  EXPECT_FALSE(WeekCard::weeklyPushKey(review, defaults, false, friday, ""));
  // Last week's key would allow a push again, which leaves the zero total as the reason for the
  // next refusal.
  defaults.set(WeekCard::lastShownKey, "2026-W28");
  review.totalReceipts = 0;
  EXPECT_FALSE(WeekCard::weeklyPushKey(review, defaults, false, friday, ""));

  // Exactly on the slot the next one is a week away; a second before, one second.
  EXPECT_EQ(WeekCard::untilNextSlot(friday, ""), std::chrono::hours(24 * 7));
  // The real wait is 200 ms, raised to the one-second floor.
  EXPECT_EQ(WeekCard::untilNextSlot(friday - std::chrono::milliseconds(200), ""),
            std::chrono::seconds(1));
  // Launch on a Saturday catches up; on a Wednesday it waits for Friday.
  EXPECT_TRUE(WeekCard::catchUpDue(*parseIso("2026-07-18T09:00:00Z"), ""));
  EXPECT_FALSE(WeekCard::catchUpDue(*parseIso("2026-07-15T09:00:00Z"), ""));
  // Exactly at the slot the next one is already a week off, so this week's counts as passed.
  EXPECT_TRUE(WeekCard::catchUpDue(friday, ""));
  // A DST week: the slot stays at 17:00 local (16:00 UTC in winter).
  EXPECT_EQ(WeekCard::untilNextSlot(*parseIso("2026-10-23T15:00:00Z"), ""),
            std::chrono::hours(24 * 7 + 1));
}

}  // namespace
}  // namespace lumo
