/*
 * Checks which records a receipt counts, how they are ordered and capped, and the exact plain
 * text. The local helpers fix a one-day window and a display function that puts angle brackets
 * around the space, so an expected entry shows that its name went through the callback. The last
 * test writes through the real ledgers in a temporary workspace and assembles from what they read
 * back.
 */
#include "kit/briefs/AccomplishmentLedger.hpp"

#include <gtest/gtest.h>
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using Kind = LedgerEntry::Kind;
using Status = CommitmentResolution::Status;

const std::string kSince = "2026-07-06T00:00:00Z";
const std::string kUntil = "2026-07-07T00:00:00Z";

std::string display(const std::string& space) { return "<" + space + ">"; }

// The first three fields are the ones the assembly reads; the rest are filler.
UsageEvent event(std::string ts, std::string kind, std::optional<std::string> space) {
  return {std::move(ts), std::move(kind), std::move(space), "", std::nullopt, std::nullopt};
}

AccomplishmentPayload assemble(const std::vector<InsertLogRow>& rows,
                               const std::vector<UsageEvent>& events,
                               const std::vector<CommitmentResolution>& resolutions,
                               const std::map<std::string, std::string>& drafts = {}) {
  return AccomplishmentLedger::assemble(rows, events, resolutions, drafts, display, kSince, kUntil,
                                        "Since you left");
}

TEST(AccomplishmentLedger, WindowKindsAndStatusesDecideWhatCounts) {
  const std::vector<InsertLogRow> rows = {
      {"2026-07-06T00:00:00Z", "acme", "mail", false, 10},  // on `since`: inside
      {"2026-07-07T00:00:00Z", "acme", "mail", false, 10},  // on `until`: outside
      {"2026-07-05T23:59:59Z", "acme", "mail", false, 10},  // before
  };
  // The brief_open event lies inside the window but is dropped for its kind; the last hero_moment
  // has a counted kind but sits exactly on the excluded end.
  const std::vector<UsageEvent> events = {
      event("2026-07-06T10:00:00Z", "draft_insert", std::nullopt),
      event("2026-07-06T11:00:00Z", "hero_moment", "beta"),
      event("2026-07-06T12:00:00Z", "brief_open", "beta"),
      event("2026-07-07T00:00:00Z", "hero_moment", "beta"),
  };
  // The first three are done and inside the window, and cover a second bar, no bar and a leading
  // bar. The other three each fail on one point: two on status, one on time.
  const std::vector<CommitmentResolution> resolutions = {
      {"acme|send the a|b deck", Status::done, std::nullopt, "2026-07-06T09:00:00Z"},
      {"nobar", Status::done, std::nullopt, "2026-07-06T08:00:00Z"},
      {"|orphan", Status::done, std::nullopt, "2026-07-06T07:00:00Z"},
      {"acme|dismissed", Status::dismissed, std::nullopt, "2026-07-06T09:00:00Z"},
      {"acme|snoozed", Status::snoozed, "2026-07-08", "2026-07-06T09:00:00Z"},
      {"acme|too early", Status::done, std::nullopt, "2026-07-05T09:00:00Z"},
  };
  const auto payload = assemble(rows, events, resolutions);
  // One insert-log row, the one exactly on kSince, plus one draft_insert event.
  EXPECT_EQ(payload.repliedCount, 2);
  EXPECT_EQ(payload.surfacedCount, 1);
  EXPECT_EQ(payload.clearedCount, 3);
  EXPECT_EQ(payload.readyCount, 0);
  // Newest first across all three sources: 11:00, 10:00, 09:00, 08:00, 07:00, then the row at
  // midnight.
  const std::vector<LedgerEntry> expected = {
      {Kind::surfaced, "beta", "<beta>", "surfaced something you'd forgotten",
       "2026-07-06T11:00:00Z"},
      {Kind::replied, "(unknown)", "<(unknown)>", "typed your reply", "2026-07-06T10:00:00Z"},
      {Kind::cleared, "acme", "<acme>", "send the a|b deck", "2026-07-06T09:00:00Z"},
      {Kind::cleared, "nobar", "<nobar>", "", "2026-07-06T08:00:00Z"},
      {Kind::cleared, "", "<>", "orphan", "2026-07-06T07:00:00Z"},
      {Kind::replied, "acme", "<acme>", "wrote a reply here", "2026-07-06T00:00:00Z"},
  };
  EXPECT_EQ(payload.entries, expected);
}

TEST(AccomplishmentLedger, CapKeepsCountsWholeAndReadyDraftsFollow) {
  std::vector<CommitmentResolution> resolutions;
  // The hour is the item number, so item 9 is the newest and every stamp from 00:00 to 09:00 is
  // inside the window.
  for (int i = 0; i < 10; ++i)
    resolutions.push_back({"acme|item " + std::to_string(i), Status::done, std::nullopt,
                           "2026-07-06T0" + std::to_string(i) + ":00:00Z"});
  int calls = 0;
  const auto payload = AccomplishmentLedger::assemble(
      {}, {}, resolutions, {{"zeta", "draft"}, {"alpha", "draft"}},
      [&](const std::string& s) {
        ++calls;
        return display(s);
      },
      kSince, kUntil, "Week");
  // Ten records in the window plus two drafts: names are looked up while gathering, so the two
  // lines that the cap drops cost a call as well.
  EXPECT_EQ(calls, 12);
  EXPECT_EQ(payload.clearedCount, 10);
  EXPECT_EQ(payload.readyCount, 2);
  EXPECT_EQ(payload.totalCount(), 12);
  ASSERT_EQ(payload.entries.size(), 10u);
  EXPECT_EQ(payload.entries.front().detail, "item 9");
  // The last timed line. Items 9 down to 2 fill the eight places; items 1 and 0 are cut but still
  // counted in clearedCount.
  EXPECT_EQ(payload.entries[7].detail, "item 2");
  // The drafts follow in key order, alpha before zeta, although they were passed the other way
  // round.
  EXPECT_EQ(payload.entries[8],
            (LedgerEntry{Kind::ready, "alpha", "<alpha>", "reply written, ready to send", {}}));
  EXPECT_EQ(payload.entries[9].space, "zeta");
}

TEST(AccomplishmentLedger, SameTimeOrdersBySpaceThenDetailAsCanonicalText) {
  // One shared stamp, so only the tie-breaks can decide the order.
  const std::string at = "2026-07-06T09:00:00Z";
  const std::vector<CommitmentResolution> resolutions = {
      {"b\u00E9ta|two", Status::done, std::nullopt, at},   // precomposed é
      {"be\u0301ta|one", Status::done, std::nullopt, at},  // decomposed: the same space
      {"alpha|z", Status::done, std::nullopt, at},
      {"Zulu|z", Status::done, std::nullopt, at},  // upper case orders first
  };
  const auto payload = assemble({}, {}, resolutions);
  std::vector<std::string> details;
  for (const auto& e : payload.entries) details.push_back(e.space + "/" + e.detail);
  // Both spellings of the third space normalize to the same text, so the detail decides and "one"
  // precedes "two". The entries keep each record's own spelling, because the normalized form
  // serves only the comparison. "Zulu" leads as 'Z' is 0x5A and 'a' is 0x61.
  EXPECT_EQ(details,
            (std::vector<std::string>{"Zulu/z", "alpha/z", "be\u0301ta/one", "b\u00E9ta/two"}));
}

TEST(AccomplishmentLedger, PlainText) {
  // The event is inside the window, on its first instant, but its kind counts for nothing, so the
  // receipt stays empty.
  const auto quiet = assemble({}, {event(kSince, "brief_open", "acme")}, {});
  EXPECT_TRUE(quiet.isEmpty());
  EXPECT_TRUE(quiet.entries.empty());
  EXPECT_EQ(AccomplishmentLedger::renderPlain(quiet),
            "Since you left\nNothing new \u2014 Lumo had nothing to do while you were away.\n");

  const auto busy =
      assemble({{"2026-07-06T08:00:00Z", "acme", "mail", true, 3}},
               {event("2026-07-06T09:00:00Z", "hero_moment", "beta")},
               {{"acme|send \"deck\"", Status::done, std::nullopt, "2026-07-06T10:00:00Z"}},
               {{"gamma", ""}});
  // The timed lines run 10:00, 09:00, 08:00 and the draft comes last, counted even though its body
  // is empty. Quotes inside a cleared description are printed as they are, without escaping.
  EXPECT_EQ(AccomplishmentLedger::renderPlain(busy),
            "Since you left\n"
            "  \u2713 <acme> \u2014 cleared \"send \"deck\"\"\n"
            "  \u2726 <beta> \u2014 surfaced something you'd forgotten\n"
            "  \u2713 <acme> \u2014 wrote a reply here\n"
            "  \u23F3 <gamma> \u2014 reply written, ready to send\n");
}

TEST(AccomplishmentLedger, AssemblesFromTheRealLedgers) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  UsageLedger usage(workspace);
  const ResolutionLedger resolutions(workspace);
  const auto at = *parseIso("2026-07-06T09:30:00Z");
  usage.recordDraftInsert(std::string("acme"), "Hi there", "Hi there!", at);
  usage.recordEvent("hero_moment", std::string("acme"), "", std::nullopt, std::nullopt, at);
  resolutions.resolve("acme", "send the deck", Status::done, std::nullopt, formatIso(at));
  const auto log = dir.path() / "agent" / "insert-log.tsv";
  // Written as a raw tab-separated line to exercise the parser as well. It is one minute later
  // than the other three records, which puts it at the front.
  appendLine(log, "2026-07-06T09:31:00Z\tacme\tcom.apple.mail\tcloud\t9");

  const auto payload = assemble(InsertLog::parse(*readFile(log)), usage.all(), resolutions.all());
  // The draft insert from the usage ledger and the row from the insert log.
  EXPECT_EQ(payload.repliedCount, 2);
  EXPECT_EQ(payload.surfacedCount, 1);
  EXPECT_EQ(payload.clearedCount, 1);
  ASSERT_EQ(payload.entries.size(), 4u);
  EXPECT_EQ(payload.entries.front().detail, "wrote a reply here");
}

}  // namespace
}  // namespace lumo
