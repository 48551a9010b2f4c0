#include "app/cards/OpenNudges.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/testing/QtApp.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/Time.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/spaces/ResolveTrace.hpp"

namespace lumo {
namespace {

StoredCommitment owe(const std::string& description, const std::string& due) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.dueDate = due;
  c.observedAt = "2026-07-16T09:00:00Z";
  return c;
}

// One space, "acme", holding `commitments`, and its nudges read on the morning of 17 July.
struct OneSpace {
  explicit OneSpace(const std::vector<StoredCommitment>& commitments) {
    workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
    FileMemoryStore(workspace).replaceCommitments("acme", commitments);
  }
  // Asks for a read; true once it landed.
  bool refreshed() {
    const auto before = landed.count();
    nudges.refresh();
    return QTest::qWaitFor([&] { return landed.count() > before; }, 10000);
  }

  QApplication& app = test::qtApp();
  test::TempDir dir;
  Workspace workspace{dir.path()};
  InMemoryDefaults defaults;
  ManualClock clock{*parseIso("2026-07-17T10:00:00Z")};
  OpenNudges nudges{workspace, defaults, clock};
  QSignalSpy landed{&nudges, &OpenNudges::landed};
};

// The drawer asks for the nudges every minute: at rest that asks the files, not a read of
// every commitment; a change to a space's file reads again.
TEST(OpenNudges, ReadsAgainOnlyWhenItsInputsChange) {
  OneSpace s({owe("Send the deck", "2026-07-16")});

  ASSERT_TRUE(s.refreshed());
  EXPECT_TRUE(s.landed.last().at(0).toBool());
  ASSERT_EQ(s.nudges.nudges().lines.size(), 1u);
  EXPECT_EQ(s.nudges.reads(), 1);

  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(s.refreshed());
    EXPECT_FALSE(s.landed.last().at(0).toBool());
  }
  EXPECT_EQ(s.nudges.reads(), 1);

  // Perception traces every window it samples into the agent folder: no read.
  ResolveTrace trace;
  trace.app = "gedit";
  TraceLog(s.workspace).append(trace);
  ASSERT_TRUE(s.refreshed());
  EXPECT_EQ(s.nudges.reads(), 1);

  // At rest, however often the drawer asks: a stat of each file, nothing decoded.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(s.refreshed());
    EXPECT_TRUE(s.nudges.lastPass().unchanged()) << i;
    EXPECT_EQ(s.nudges.nudgesNow().lines.size(), 1u);
    EXPECT_FALSE(s.nudges.running()) << "nudgesNow asked for a read at rest";
  }
  EXPECT_EQ(s.nudges.reads(), 1);

  FileMemoryStore(s.workspace).addCommitments("acme", {owe("Renew the domain", "2026-07-18")});
  ASSERT_TRUE(s.refreshed());
  EXPECT_TRUE(s.landed.last().at(0).toBool());
  EXPECT_EQ(s.nudges.nudges().lines.size(), 2u);
  EXPECT_EQ(s.nudges.reads(), 2);
  // The changed space alone.
  EXPECT_FALSE(s.nudges.lastPass().whole);
  EXPECT_FALSE(s.nudges.lastPass().ledgers);
  EXPECT_EQ(s.nudges.lastPass().spaces, std::vector<std::string>{"acme"});

  // A new day changes what is due: read again.
  s.clock.set(*parseIso("2026-07-18T10:00:00Z"));
  ASSERT_TRUE(s.refreshed());
  EXPECT_EQ(s.nudges.reads(), 3);
}

// What the strip and the drawer's brief show follows what was settled since the read: a
// surface asking after two rows were marked done (and one snoozed for today) gets the
// read's rows at once, nothing decoded on its thread, and a read of the ledgers starts;
// when it lands the rows are gone and the urgent count went down with them.
TEST(OpenNudges, LeavesOutRowsSettledSinceTheRead) {
  OneSpace s({owe("Send the deck", "2026-07-10"), owe("Call Dana", "2026-07-11"),
              owe("Pay the invoice", "2026-07-12"), owe("Renew the domain", "2026-07-13")});
  ASSERT_TRUE(s.refreshed());
  const auto shown = [&] {
    std::vector<std::string> out;
    for (const auto& line : s.nudges.nudgesNow().lines) out.push_back(line.description);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_EQ(shown(), (std::vector<std::string>{"Call Dana", "Pay the invoice", "Renew the domain",
                                               "Send the deck"}));
  const BriefNudges before = s.nudges.nudgesNow();
  const int urgent = before.urgent;

  using Status = CommitmentResolution::Status;
  const ResolutionLedger verdicts(s.workspace);
  verdicts.resolve("acme", "Send the deck", Status::done, std::nullopt, "2026-07-17T10:01:00Z");
  verdicts.resolve("acme", "Call Dana", Status::done, std::nullopt, "2026-07-17T10:02:00Z");
  SnoozeLedger(s.workspace).snooze("acme", "Pay the invoice", "2026-07-17");
  // The surface's thread decodes nothing: the rows of the read, and a read started.
  const int landedBefore = s.landed.count();
  EXPECT_EQ(shown().size(), 4u);
  EXPECT_TRUE(s.nudges.running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.landed.count() > landedBefore; }, 10000));
  EXPECT_TRUE(s.landed.last().at(0).toBool());
  EXPECT_FALSE(s.nudges.lastPass().whole);
  EXPECT_TRUE(s.nudges.lastPass().ledgers);
  EXPECT_TRUE(s.nudges.lastPass().spaces.empty()) << "the ledgers alone are decoded";
  EXPECT_EQ(shown(), (std::vector<std::string>{"Renew the domain"}));
  // Just written, the ledgers' stamps could hide a same-size edit in their clock's tick: a
  // check asks for reads that compare their bytes and decode nothing, until they settle.
  const auto checkedAgain = [&](const std::string& when) {
    shown();
    if (!s.nudges.running()) return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.nudges.running(); }, 10000)) << when;
    EXPECT_TRUE(s.nudges.lastPass().unchanged()) << when;
  };
  checkedAgain("in the ledgers' tick");
  QTest::qWait(2100);  // the coarsest tick
  checkedAgain("once settled");
  EXPECT_EQ(shown(), (std::vector<std::string>{"Renew the domain"}));
  EXPECT_FALSE(s.nudges.running()) << "the ledgers as read: no read asked again";
  int settledUrgent = 0;
  for (const auto& line : before.lines)
    if (line.description != "Renew the domain" && line.urgency > 1) ++settledUrgent;
  EXPECT_GT(settledUrgent, 0) << "overdue rows are urgent";
  EXPECT_EQ(s.nudges.nudgesNow().urgent, urgent - settledUrgent);
}

// The switch card's rows leave out what the ledgers settle, told without a read on the
// main thread: at rest at once from the landed read; after a verdict once the worker has
// decoded the ledgers again, never from the ledgers as they were.
TEST(OpenNudges, TellsWhatIsSettledFromTheWorkersRead) {
  OneSpace s({owe("Send the deck", "2026-07-16"), owe("Renew the domain", "2026-07-18")});
  std::vector<bool> told;
  const auto ask = [&] {
    s.nudges.whenSettled([&](const NudgeDigest::SettledKeys& keys) {
      told = {keys.isSettled("acme", "Send the deck"), keys.isSettled("acme", "Renew the domain")};
    });
  };

  // Before any read: told once the first lands.
  ask();
  EXPECT_TRUE(told.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10000));
  EXPECT_EQ(told, (std::vector<bool>{false, false}));
  const int reads = s.nudges.reads();

  for (int i = 0; i < 5; ++i) {
    told.clear();
    ask();
    EXPECT_EQ(told, (std::vector<bool>{false, false})) << "not told at once at rest " << i;
    EXPECT_FALSE(s.nudges.running()) << i;
  }
  EXPECT_EQ(s.nudges.reads(), reads);

  ResolutionLedger(s.workspace)
      .resolve("acme", "Send the deck", CommitmentResolution::Status::done, std::nullopt,
               "2026-07-17T10:01:00Z");
  SnoozeLedger(s.workspace).snooze("acme", "Renew the domain", "2026-07-17");
  told.clear();
  ask();
  EXPECT_TRUE(told.empty()) << "told from the ledgers as they were";
  EXPECT_TRUE(s.nudges.running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 10000));
  EXPECT_EQ(told, (std::vector<bool>{true, true}));
}

// The process's threads now, by id.
std::set<std::string> threadIds() {
  std::set<std::string> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    out.insert(task.path().filename().string());
  return out;
}

// A changed workspace is read every other minute and the heap trimmed seconds after each
// read: the trim runs on the thread that read, kept between reads, so a run of changes
// starts that one thread, not one more for each trim.
TEST(OpenNudges, HeapTrimsAfterReadsStartNoThreadOfTheirOwn) {
  OneSpace s({owe("Send the deck", "2026-07-16")});
  const ResolutionLedger verdicts(s.workspace);
  const std::set<std::string> before = threadIds();
  std::set<std::string> started;
  for (int i = 0; i < 6; ++i) {
    // A verdict from another process, and a space's file changed by it.
    verdicts.resolve("acme", "Send the deck", CommitmentResolution::Status::done, std::nullopt,
                     formatIso(s.clock.now()));
    FileMemoryStore(s.workspace)
        .addCommitments("acme", {owe("Renew domain " + std::to_string(i), "2026-07-18")});
    ASSERT_TRUE(s.refreshed()) << i;
    EXPECT_FALSE(s.nudges.lastPass().unchanged()) << i;
    s.nudges.releaseHeap();
    // The worker runs one task at a time: this read lands after the trim.
    ASSERT_TRUE(s.refreshed()) << i;
    for (const std::string& id : threadIds())
      if (!before.count(id)) started.insert(id);
  }
  EXPECT_EQ(s.nudges.reads(), 6);
  EXPECT_EQ(started.size(), 1u) << "threads started over six reads and trims";
}

}  // namespace
}  // namespace lumo
