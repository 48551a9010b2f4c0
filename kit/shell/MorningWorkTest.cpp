/*
 * Checks the morning routine with fixed instants: how long until it next runs, when it pushes the
 * day card and what it leaves on disk. The timing and push rules are tried as tables without a
 * workspace. The other tests scaffold a workspace in a temporary folder, plant data or markers of
 * half-done work, run the routine and then inspect its report, the store and the folders. The
 * fixture pins the process time zone to UTC, so the expected 08:30 mornings and day-named folders
 * do not depend on the machine's own zone.
 */
#include "kit/shell/MorningWork.hpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

#include "kit/base/Json.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace lumo {
namespace {

using namespace std::chrono_literals;

class MorningWorkTest : public ::testing::Test {
 protected:
  // The old zone is copied into a string before setenv, which may invalidate the pointer getenv
  // returned. tzset then makes the C library take up the new value.
  void SetUp() override {
    if (const char* old = std::getenv("TZ")) oldZone_ = old;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    // An unset TZ is different from an empty one, so a variable that was absent is removed again
    // rather than set to "".
    if (oldZone_) {
      ::setenv("TZ", oldZone_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // The text must be a valid ISO time, because the optional is dereferenced without a check.
  static TimePoint at(const std::string& iso) { return *parseIso(iso); }

 private:
  std::optional<std::string> oldZone_;
};

TEST_F(MorningWorkTest, DelayToTheNextMorning) {
  struct Case {
    TimePoint now;
    std::chrono::milliseconds delay;
  };
  // The target is 08:30. Half a second before it the plain difference would be 500 ms, but 1000 ms
  // is expected. At 09:00 today's run is past, so the wait is 24 h less 30 min, which is 23 h 30
  // min.
  const std::vector<Case> cases = {
      {at("2026-12-14T08:29:59Z") + 500ms, 1000ms},  // the one-second floor
      {at("2026-12-14T08:30:00Z"), 24h},             // exactly now: tomorrow
      {at("2026-12-14T09:00:00Z"), 23h + 30min},
      {at("2026-12-14T00:00:00Z"), 8h + 30min},
  };
  ManualClock clock(cases[0].now);
  for (const auto& c : cases) {
    clock.set(c.now);
    EXPECT_EQ(MorningWork::delayUntilNextMorning(clock.now()), c.delay) << formatIso(c.now);
  }
}

TEST_F(MorningWorkTest, PushRule) {
  struct Case {
    bool blinded;
    std::size_t nudges, proposals;
    bool push;
  };
  // One nudge or one proposal is enough for a push, while blinded overrides both counts, as the
  // last row shows with 3 and 3.
  const std::vector<Case> cases = {
      {false, 0, 0, false},
      {false, 1, 0, true},
      {false, 0, 2, true},
      {true, 3, 3, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MorningWork::shouldPushDayCard(c.blinded, c.nudges, c.proposals), c.push)
        << c.blinded << " " << c.nudges << " " << c.proposals;
  }
  EXPECT_EQ(MorningWork::firstCardDelay(true), 4s);
  EXPECT_EQ(MorningWork::firstCardDelay(false), 14s);
}

TEST_F(MorningWorkTest, BlindedMorningStillTakesTheBackup) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.scaffold("ana");
  // Counts real calls of the push callback, so the test does not rely on the report's pushed flag
  // alone. Both runs share it.
  int pushes = 0;
  // The counts 2 and 1 would be enough for a push on their own, so the missing push can only come
  // from the blinded flag.
  const auto report =
      MorningWork::run(workspace, at("2026-12-14T08:30:00Z"), true, 2, 1, [&] { ++pushes; });
  EXPECT_EQ(pushes, 0);
  EXPECT_FALSE(report.pushed);
  EXPECT_EQ(report.backupDay, "2026-12-14");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / BrainBackup::folderName / "2026-12-14"));
  EXPECT_EQ(report.consolidation,
            "consolidation: 2 digests, 0 pending expired, 0 journal days expired, 0 traces "
            "expired, 0 logs rotated, 0 drafts expired");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "agent" / "digests" / "week-2026-12-14.json"));

  // The next day, in the same workspace and not blinded, a single proposal pushes the card and
  // takes the shared counter from 0 to 1.
  const auto awake =
      MorningWork::run(workspace, at("2026-12-15T08:30:00Z"), false, 0, 1, [&] { ++pushes; });
  EXPECT_EQ(pushes, 1);
  EXPECT_TRUE(awake.pushed);
}

// A merge the app was killed in the middle of is finished by the next morning's work.
TEST_F(MorningWorkTest, TheMorningFinishesAnInterruptedMerge) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.scaffold("ana");
  workspace.ensureSpace("harbor", "Harbor", "client", CloudPolicy::redacted);
  workspace.ensureSpace("harbor-old", "Harbor", "client", CloudPolicy::redacted);
  FileMemoryStore store(workspace);
  StoredCommitment moved;
  moved.description = "book the venue";
  moved.direction = "i_owe";
  moved.sourceFile = "notes.md";
  // The commitment goes only into the space being merged away, so finding it under "harbor" later
  // proves that it was moved.
  store.addCommitments("harbor-old", {moved});
  // What a merge killed right after its start leaves.
  writeJsonFile(SpaceMaintenance::mergeMarkerPath(workspace),
                Json{{"mergedAway", "harbor-old"}, {"survivor", "harbor"}});

  // With both counts at zero no push is due, so the run gets no callback.
  MorningWork::run(workspace, at("2026-12-14T08:30:00Z"), false, 0, 0, nullptr);
  EXPECT_EQ(store.commitments("harbor"), std::vector<StoredCommitment>{moved});
  EXPECT_TRUE(store.commitments("harbor-old").empty());
  EXPECT_FALSE(std::filesystem::exists(workspace.spaceDir("harbor-old")));
  EXPECT_FALSE(std::filesystem::exists(SpaceMaintenance::mergeMarkerPath(workspace)));
}

// What a kill cut short is finished as soon as the app calls this (once the journal key
// is in), not the next morning: a pending merge and a pending space forget, whose
// snapshot copy goes too.
TEST_F(MorningWorkTest, InterruptedWorkIsFinishedWithoutWaitingForTheMorning) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.scaffold("ana");
  for (const char* id : {"harbor", "harbor-old", "tarnby"})
    workspace.ensureSpace(id, "Space", "client", CloudPolicy::redacted);
  FileMemoryStore store(workspace);
  StoredCommitment moved;
  moved.description = "book the venue";
  moved.direction = "i_owe";
  moved.sourceFile = "notes.md";
  store.addCommitments("harbor-old", {moved});
  // The snapshot is taken while tarnby still exists and before the markers are written. Without
  // it, the later check that the snapshot's tarnby folder is gone would hold trivially.
  BrainBackup::run(workspace, "2026-12-13");
  writeJsonFile(SpaceMaintenance::mergeMarkerPath(workspace),
                Json{{"mergedAway", "harbor-old"}, {"survivor", "harbor"}});
  // The pending forgets are a JSON array of space ids. The finished one is reported below as "the
  // space tarnby", not as the bare id.
  writeJsonFile(workspace.agentDir() / "forget-pending.json", Json::array({"tarnby"}));

  const auto done = MorningWork::finishInterruptedWork(workspace);
  EXPECT_EQ(done.forgetsFinished, std::vector<std::string>{"the space tarnby"});
  EXPECT_TRUE(done.forgetsPending.empty());
  EXPECT_EQ(done.notice(), "Finished a forget that was cut short\nthe space tarnby");
  EXPECT_EQ(store.commitments("harbor"), std::vector<StoredCommitment>{moved});
  EXPECT_FALSE(std::filesystem::exists(workspace.spaceDir("harbor-old")));
  EXPECT_FALSE(std::filesystem::exists(SpaceMaintenance::mergeMarkerPath(workspace)));
  EXPECT_FALSE(std::filesystem::exists(workspace.spaceDir("tarnby")));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "backups/2026-12-13/spaces/tarnby"));
  // The list of pending forgets must go as well once nothing is left in it, just like the merge
  // marker.
  EXPECT_FALSE(std::filesystem::exists(workspace.agentDir() / "forget-pending.json"));
}

}  // namespace
}  // namespace lumo
