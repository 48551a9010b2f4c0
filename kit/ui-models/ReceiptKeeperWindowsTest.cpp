/*
 * Drives two keepers, one for a week-long card and one for a card that starts at a stamp, through
 * one list of changes to files and windows. After each case, check compares each keeper with a
 * fresh LedgerCards::payload and counts its reads. Files and windows carry over from case to case,
 * so the expected reads depend on the order. An end that moves over no record keeps the card,
 * while a changed file makes both keepers read, even for a record outside the window.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "kit/ui-models/LedgerCards.hpp"
#include "kit/ui-models/ReceiptKeeper.hpp"
#include "kit/ui-models/test/ReceiptWorkspace.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The away and week cards' windows move with the clock and with the away card's stamp: the
// card the keeper gives equals a whole read's after each step, and a window that moved past
// no record is read again only when a file it reads changed.
TEST(ReceiptKeeper, KeepsTheAwayAndWeekCardsAsTheirWindowsMove) {
  test::ReceiptWorkspace files({{"acme", "Acme"}, {"kiosk", "Κιόσκι Ünïcode"}});
  const auto& workspace = files.workspace;
  const auto& insertLog = files.insertLog;
  const auto& verdicts = files.verdicts;
  auto& usage = files.usage;
  verdicts.resolve("acme", "send the deck", CommitmentResolution::Status::done, std::nullopt,
                   "2026-07-11T09:00:00Z");
  verdicts.resolve("kiosk", "Angebot prüfen \u2014 日本", CommitmentResolution::Status::done,
                   std::nullopt, "2026-07-15T10:00:00Z");
  std::ofstream(insertLog) << "2026-07-16T12:00:00Z\tacme\tmousepad\tcloud\t42\n";

  // The week card's request at `now`, and the away card's from its stamp to `now`.
  ReceiptRequest week{workspace, {}, "", "", LedgerCards::weeklyHeadline};
  ReceiptRequest away{workspace, {}, "", "", "Since you last looked, Lumo:"};
  const auto weekAt = [&](const std::string& since, const std::string& until) {
    week.since = since;
    week.until = until;
  };
  // Callers may pass away's own fields: awayAt(away.since, ...) assigns since to itself and so
  // moves only the end.
  const auto awayAt = [&](const std::string& since, const std::string& until) {
    away.since = since;
    away.until = until;
  };
  // The week starts with all three records above; the away card, from 09:00 on the 16th, holds
  // only the reply typed at 12:00 that day.
  weekAt("2026-07-10T15:00:00Z", "2026-07-17T15:00:00Z");
  awayAt("2026-07-16T09:00:00Z", "2026-07-17T15:00:00Z");

  struct Case {
    std::string name;
    std::function<void()> change;
    bool weekReads, awayReads;  // the change is one each card must read again for
  };
  // A window's start is inclusive: a week starting at 09:00:00 on the 11th still holds the verdict
  // of that second and is kept, and one second later the verdict drops out. "An earlier start"
  // reads although no record lies between 08:00 and 16:00, so moving the start back costs a read
  // in itself.
  const std::vector<Case> cases = {
      {"the first cards", [] {}, true, true},
      {"at rest", [] {}, false, false},
      {"an hour on, past no record",
       [&] {
         weekAt("2026-07-10T16:00:00Z", "2026-07-17T16:00:00Z");
         awayAt(away.since, "2026-07-17T16:00:00Z");
       },
       false, false},
      {"the week starts on its oldest record",
       [&] { weekAt("2026-07-11T09:00:00Z", "2026-07-17T17:00:00Z"); }, false, false},
      {"the week moves past its oldest record",
       [&] { weekAt("2026-07-11T09:00:01Z", "2026-07-17T17:00:01Z"); }, true, false},
      {"the away card shown: its stamp moves to its end", [&] { awayAt(away.until, away.until); },
       false, true},
      {"later, with nothing new", [&] { awayAt(away.since, "2026-07-17T18:00:00Z"); }, false,
       false},
      {"a verdict now",
       [&] {
         // At 17:30 this is inside the away window, which ends at 18:00, but past the week's end
         // of 17:00:01; the week still reads, because the ledger changed.
         verdicts.resolve("kiosk", "call Ana", CommitmentResolution::Status::done, std::nullopt,
                          "2026-07-17T17:30:00Z");
       },
       true, true},
      {"a reply typed in the week, before the away stamp",
       [&] {
         std::ofstream(insertLog, std::ios::app) << "2026-07-15T08:00:00Z\tkiosk\tkate\tlocal\t9\n";
       },
       true, true},
      {"a surfaced moment",
       [&] {
         usage.recordEvent("hero_moment", "acme", "acme|send deck", 3, std::nullopt,
                           *parseIso("2026-07-17T17:45:00Z"));
       },
       true, true},
      {"a record past both windows' end",
       [&] {
         verdicts.resolve("acme", "later", CommitmentResolution::Status::done, std::nullopt,
                          "2026-07-17T20:00:00Z");
       },
       true, true},
      {"the clock reaches it",
       [&] {
         // Both ends go one second past 20:00:00, as a record at the very end of a window is not
         // shown yet. The week takes in the 17:30 verdict and the 17:45 moment as well.
         weekAt("2026-07-11T09:00:01Z", "2026-07-17T20:00:01Z");
         awayAt(away.since, "2026-07-17T20:00:01Z");
       },
       true, true},
      {"a header renamed",
       [&] { std::ofstream(workspace.spaceDir("kiosk") / "SPACE.md") << "# Kiosk Holdings\n"; },
       true, true},
      {"a reply drafted",
       [&] {
         week.readyDrafts["acme"] = "Hi Ana";
         away.readyDrafts["acme"] = "Hi Ana";
       },
       true, true},
      {"the away card's other headline", [&] { away.headline = "While you slept, Lumo:"; }, false,
       true},
      {"an earlier start", [&] { awayAt("2026-07-17T08:00:00Z", away.until); }, false, true},
      {"the week moves past its verdicts and the reply",
       [&] { weekAt("2026-07-16T12:00:01Z", "2026-07-23T12:00:01Z"); }, true, false},
      {"at rest again", [] {}, false, false},
  };

  // One keeper per card, so that each read count belongs to one request.
  ReceiptKeeper weekKeeper, awayKeeper;
  const auto check = [](ReceiptKeeper& keeper, const ReceiptRequest& request, bool reads,
                        const std::string& name) {
    const auto whole = LedgerCards::payload(request.workspace, request.readyDrafts, request.since,
                                            request.until, request.headline);
    const int before = keeper.reads();
    const auto kept = keeper.kept(request);
    EXPECT_EQ(!kept, reads) << name;
    if (kept) {
      EXPECT_EQ(*kept, whole) << name;
    } else {
      EXPECT_EQ(keeper.read(request), whole) << name;
    }
    // Guards the dereference below. On failure it leaves only this lambda, so the remaining cases
    // still run.
    ASSERT_TRUE(keeper.kept(request)) << name;
    EXPECT_EQ(*keeper.kept(request), whole) << name;
    EXPECT_EQ(keeper.reads() - before, reads ? 1 : 0) << name;
  };
  for (const auto& c : cases) {
    c.change();
    check(weekKeeper, week, c.weekReads, "week: " + c.name);
    check(awayKeeper, away, c.awayReads, "away: " + c.name);
  }
}

}  // namespace
}  // namespace lumo
