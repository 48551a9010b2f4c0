#include "app/cards/OpenNudges.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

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

// The drawer asks for the nudges every minute: at rest that asks the files, not a read of
// every commitment; a change to a space's file reads again.
TEST(OpenNudges, ReadsAgainOnlyWhenItsInputsChange) {
  test::qtApp();
  test::TempDir dir;
  Workspace workspace(dir.path());
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  FileMemoryStore(workspace).replaceCommitments("acme", {owe("Send the deck", "2026-07-16")});
  InMemoryDefaults defaults;
  ManualClock clock(*parseIso("2026-07-17T10:00:00Z"));
  OpenNudges nudges(workspace, defaults, clock);
  QSignalSpy landed(&nudges, &OpenNudges::landed);
  const auto refreshed = [&] {
    const auto before = landed.count();
    nudges.refresh();
    return QTest::qWaitFor([&] { return landed.count() > before; }, 10000);
  };

  ASSERT_TRUE(refreshed());
  EXPECT_TRUE(landed.last().at(0).toBool());
  ASSERT_EQ(nudges.nudges().lines.size(), 1u);
  EXPECT_EQ(nudges.reads(), 1);

  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(refreshed());
    EXPECT_FALSE(landed.last().at(0).toBool());
  }
  EXPECT_EQ(nudges.reads(), 1);

  // Perception traces every window it samples into the agent folder: no read.
  ResolveTrace trace;
  trace.app = "gedit";
  TraceLog(workspace).append(trace);
  ASSERT_TRUE(refreshed());
  EXPECT_EQ(nudges.reads(), 1);

  FileMemoryStore(workspace).addCommitments("acme", {owe("Renew the domain", "2026-07-18")});
  ASSERT_TRUE(refreshed());
  EXPECT_TRUE(landed.last().at(0).toBool());
  EXPECT_EQ(nudges.nudges().lines.size(), 2u);
  EXPECT_EQ(nudges.reads(), 2);

  // A new day changes what is due: read again.
  clock.set(*parseIso("2026-07-18T10:00:00Z"));
  ASSERT_TRUE(refreshed());
  EXPECT_EQ(nudges.reads(), 3);
}

// What the strip and the drawer's brief show is settled at the moment they show: two rows
// marked done (and one snoozed for today) after the read are gone before the next read
// lands, and the urgent count goes down with them.
TEST(OpenNudges, LeavesOutRowsSettledSinceTheRead) {
  test::qtApp();
  test::TempDir dir;
  Workspace workspace(dir.path());
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  FileMemoryStore(workspace).replaceCommitments(
      "acme", {owe("Send the deck", "2026-07-10"), owe("Call Dana", "2026-07-11"),
               owe("Pay the invoice", "2026-07-12"), owe("Renew the domain", "2026-07-13")});
  InMemoryDefaults defaults;
  ManualClock clock(*parseIso("2026-07-17T10:00:00Z"));
  OpenNudges nudges(workspace, defaults, clock);
  QSignalSpy landed(&nudges, &OpenNudges::landed);
  nudges.refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return landed.count() > 0; }, 10000));
  const auto shown = [&] {
    std::vector<std::string> out;
    for (const auto& line : nudges.nudgesNow().lines) out.push_back(line.description);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_EQ(shown(), (std::vector<std::string>{"Call Dana", "Pay the invoice", "Renew the domain",
                                               "Send the deck"}));
  const int urgent = nudges.nudgesNow().urgent;

  using Status = CommitmentResolution::Status;
  const ResolutionLedger verdicts(workspace);
  verdicts.resolve("acme", "Send the deck", Status::done, std::nullopt, "2026-07-17T10:01:00Z");
  verdicts.resolve("acme", "Call Dana", Status::done, std::nullopt, "2026-07-17T10:02:00Z");
  SnoozeLedger(workspace).snooze("acme", "Pay the invoice", "2026-07-17");
  // No refresh has landed since: the rows are left out as the surface reads them.
  EXPECT_EQ(nudges.nudges().lines.size(), 4u);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Renew the domain"}));
  int settledUrgent = 0;
  for (const auto& line : nudges.nudges().lines)
    if (line.description != "Renew the domain" && line.urgency > 1) ++settledUrgent;
  EXPECT_GT(settledUrgent, 0) << "overdue rows are urgent";
  EXPECT_EQ(nudges.nudgesNow().urgent, urgent - settledUrgent);
}

}  // namespace
}  // namespace lumo
