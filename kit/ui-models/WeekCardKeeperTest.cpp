/*
 * Tests the keeper against real files in a temporary workspace. The first test walks one keeper
 * through a chain of changes and clock moves, comparing its week with a fresh gather and its
 * counter with the expected step. The second shows that the type of the call history decides
 * whether a week can be kept.
 */
#include "kit/ui-models/WeekCardKeeper.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "kit/base/Files.hpp"
#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/base/test/SettledStamps.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/obligations/PromiseLoop.hpp"
#include "kit/ui-models/test/WeekRecords.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Status = CommitmentResolution::Status;

using test::call;
using test::promise;

// After each change the week the keeper gives equals a fresh gather's, and it gathers again
// exactly when an input changed or the window moved past a record; at rest it reads nothing.
TEST(WeekCardKeeper, KeepsTheWeekUntilAnInputChangesOrTheWindowPassesARecord) {
  // Fixes the local zone, so weekday labels do not depend on the machine running the test.
  test::ScopedTimeZone zone("UTC");
  const test::SettledStamps atRest;  // what is read again, not the clock's tick
  test::TempDir dir;
  Workspace workspace(dir.path());
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  workspace.ensureSpace("blue", "Blue Harbor", "client", CloudPolicy::redacted);
  fs::create_directories(workspace.agentDir());
  const auto insertLog = workspace.agentDir() / "insert-log.tsv";
  writeFileAtomically(insertLog, "2026-07-15T09:00:00Z\tacme\tmousepad\tcloud\t120\n");
  const ResolutionLedger verdicts(workspace);
  // The oldest record, one hour after the first window's start at 17:00 on 2026-07-10. A later
  // step moves the start past it.
  verdicts.resolve("acme", "send the deck", Status::done, std::nullopt, "2026-07-10T18:00:00Z");
  UsageLedger usage(workspace);
  DayJournal promises(workspace.promiseJournalDir());
  promises.append(promise("2026-07-14T10:00:00Z", "blue", "caught"), "2026-07-14");
  const CallHistoryStore calls(workspace);
  calls.record(call("2026-07-16T15:00:00Z", "2026-07-16T16:37:00Z", "acme", 4));
  TimePoint now = *parseIso("2026-07-17T17:00:00Z");

  // Each change runs just before a showing, and gathers says whether that showing must read the
  // files again.
  struct Step {
    std::string name;
    std::function<void()> change;
    bool gathers;
  };
  // The lambdas capture by reference and the steps build on each other, so their order matters.
  // The clock goes from 17:00 to 17:01, which leaves the 18:00 verdict in the week, then to 18:01,
  // which drops it.
  const std::vector<Step> steps = {
      {"the first showing", [] {}, true},
      {"at rest", [] {}, false},
      {"a minute on, past no record", [&] { now += std::chrono::minutes(1); }, false},
      {"the start passes the oldest verdict",
       [&] { now += std::chrono::minutes(60); },  // 2026-07-10T18:00:00Z leaves the week
       true},
      {"a verdict",
       [&] { verdicts.resolve("blue", "pay", Status::done, std::nullopt, "2026-07-17T17:30:00Z"); },
       true},
      {"a dismissal counts nothing but is read",
       [&] {
         // The keeper watches file versions, not meaning, so a record that adds nothing to the
         // counts still costs a gather.
         verdicts.resolve("blue", "later", Status::dismissed, std::nullopt, "2026-07-17T17:31:00Z");
       },
       true},
      {"a reply typed",
       [&] {
         // Appends straight to the file, as the keeper must notice writes that did not go through
         // any object it was given.
         std::ofstream(insertLog, std::ios::app)
             << "2026-07-17T17:40:00Z\tblue\tmousepad\tcloud\t9\n";
       },
       true},
      {"a surfaced moment",
       [&] {
         // Dated by the argument, not the real clock, so the event falls inside the simulated
         // week.
         usage.recordEvent("hero_moment", "blue", "h", 3, std::nullopt,
                           *parseIso("2026-07-17T17:45:00Z"));
       },
       true},
      {"a promise kept, in today's journal",
       [&] { promises.append(promise("2026-07-17T17:50:00Z", "blue", "fulfilled"), "2026-07-17"); },
       true},
      {"a call recorded",
       [&] { calls.record(call("2026-07-17T17:52:00Z", "2026-07-17T17:55:00Z", "blue", 1)); },
       true},
      {"a header renamed",
       [&] { std::ofstream(workspace.spaceDir("blue") / "SPACE.md") << "# Blue Harbour Ltd\n"; },
       true},
      {"records written ahead of the clock",
       [&] {
         // At 18:01 this record lies beyond the end. Writing it changes the ledger and forces a
         // gather; an hour later, at 19:01, the end is still before 20:00 and the week is kept; at
         // 21:01 the end has passed it and the week is gathered again.
         verdicts.resolve("acme", "ahead", Status::done, std::nullopt, "2026-07-17T20:00:00Z");
       },
       true},
      {"the end still before them", [&] { now += std::chrono::hours(1); }, false},
      {"the end passes them", [&] { now += std::chrono::hours(2); }, true},
      {"the calls pruned", [&] { calls.prune(1); }, true},
      {"the next day: the journal's first day moves", [&] { now += std::chrono::hours(24); }, true},
      {"at rest again", [] {}, false},
  };

  WeekCardKeeper keeper;
  for (const auto& step : steps) {
    step.change();
    // The counter is read after the change and before the showing, so the difference belongs to
    // this showing alone.
    const int before = keeper.gathers();
    const auto week = keeper.week(workspace, promises, calls, now, "");
    // The fresh gather bypasses the keeper and leaves its counter alone. Equality covers the
    // review's bounds too, so a kept week with an old since or until would fail here.
    EXPECT_EQ(week, WeekCard::gather(workspace, promises, calls, now, "")) << step.name;
    EXPECT_EQ(keeper.gathers() - before, step.gathers ? 1 : 0) << step.name;
  }
}

// A history the keeper cannot stamp (not the workspace's store) is gathered every time.
TEST(WeekCardKeeper, GathersAHistoryItCannotStampEachTime) {
  const test::SettledStamps atRest;
  test::TempDir dir;
  Workspace workspace(dir.path());
  // It returns no calls, just like NoCallHistory in effect, but it is a type the keeper does not
  // know.
  class Fixture final : public CallHistoryReader {
   public:
    std::vector<CallRecord> list() const override { return {}; }
    bool hasRecord(const std::string&) const override { return false; }
  } history;
  const DayJournal promises(workspace.promiseJournalDir());
  const auto now = *parseIso("2026-07-17T17:00:00Z");
  WeekCardKeeper keeper;
  keeper.week(workspace, promises, history, now, "");
  keeper.week(workspace, promises, history, now, "");
  // Same inputs and same clock twice, yet both showings gather.
  EXPECT_EQ(keeper.gathers(), 2);
  // The first of these gathers, as the last kept week had another key; the second is kept although
  // it passes a new temporary, because no identity of the history object is compared. That makes 2
  // + 1 = 3.
  keeper.week(workspace, promises, NoCallHistory(), now, "");
  keeper.week(workspace, promises, NoCallHistory(), now, "");
  EXPECT_EQ(keeper.gathers(), 3) << "no history at all is kept";
}

}  // namespace
}  // namespace lumo
