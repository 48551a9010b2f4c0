#include "app/cards/OpenNudges.hpp"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

#include "app/testing/QtApp.hpp"
#include "kit/base/Defaults.hpp"
#include "kit/base/Time.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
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

}  // namespace
}  // namespace lumo
