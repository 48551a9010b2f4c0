/*
 * Drives ExecutorFlow with git commands run in a sandbox repository and checks what it shows,
 * records and writes. Tests call the flow the way a card would, then look at the calls the
 * surfaces recorded, the activity feed, the ledger and the email git holds. The fixture's own flow
 * has no task runner, so its work is finished when the call returns; a second flow built over a
 * DeferredTaskRunner exposes the state between a click and runAll(). Both flows share the
 * fixture's hand, gate, ledger, feed and surfaces, so counts add up across them. A run has to come
 * before its undo or retry, because the session and entry ids come out of that run.
 */
#include "kit/hands/ExecutorFlow.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/hands/ProcessShellRunner.hpp"
#include "kit/hands/test/GitSandbox.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {
namespace {

using State = HandActivity::State;

// Records what the flow asks to show; the island and takeover cannot run in the kit.
class RecordingSurfaces final : public ExecutorSurfaces {
 public:
  std::vector<std::pair<ExecutorPreview, std::string>> dryRuns;
  // The bool is `viaTakeover` as the flow passed it: true for the takeover, false for the island.
  std::vector<std::pair<ExecutorReplay, bool>> replays;
  std::vector<std::string> opened;
  int islandHides = 0;
  int takeoverDismissals = 0;
  // The verdict the flow gets for a finished session: true sends the run's replay to the takeover,
  // false leaves it to the island.
  bool admit = false;

  void showDryRun(const ExecutorPreview& p, const std::string& display) override {
    dryRuns.emplace_back(p, display);
  }
  void showReplay(const ExecutorReplay& r, bool viaTakeover) override {
    replays.emplace_back(r, viaTakeover);
  }
  void hideIsland() override { ++islandHides; }
  void dismissTakeover() override { ++takeoverDismissals; }
  bool admitFinishedSession() override { return admit; }
  void open(const std::string& path) override { opened.push_back(path); }
};

// Member order matters: the workspace is built from its folder, the ledger from the workspace, and
// the flow from all of them. The flow keeps references to the hand, gate, ledger, feed and
// surfaces, so it is declared last and destroyed first.
struct FlowFixture : ::testing::Test {
  test::GitSandbox sandbox;
  test::TempDir workspaceDir;
  Workspace workspace{workspaceDir.path()};
  ActionLedger ledger{workspace};
  ActionGate gate;
  HandActivityCenter feed;
  RecordingSurfaces surfaces;
  // The shell runner starts child processes, so a step that runs here changes the sandbox's git
  // config.
  ExecutorHand hand{std::make_unique<ProcessShellRunner>(), std::make_unique<StubTrustDial>()};
  // Gains one element per save, so its size tells whether a run moved the trust.
  std::vector<LaneMap> saved;
  // Read through the lambda below whenever the flow asks, so a test can flip it after the flow is
  // built.
  bool blinded = false;
  // Filled by position in the order of ExecutorFlow::Parts. `tasks` is left out and stays null,
  // which keeps the git work on the calling thread.
  ExecutorFlow flow{{workspace, hand, gate, ledger, feed, surfaces,
                     [this](const LaneMap& lanes) { saved.push_back(lanes); },
                     [this] { return blinded; }}};

  // Needs at least one recorded replay, since back() of an empty vector is undefined. The
  // reference points into the vector and may dangle once another replay is recorded, so ids needed
  // later are copied into strings.
  const ExecutorReplay& lastReplay() const { return surfaces.replays.back().first; }
  // Reads through a new UsageLedger over the same workspace, so it sees what the flow recorded
  // there.
  std::vector<UsageEvent> usage() const { return UsageLedger(workspace).all(); }
};

TEST_F(FlowFixture, DryRunShowsThePreviewAndRunsNothing) {
  sandbox.setEmail("old@example.com");
  flow.presentDryRun("acme", "Acme", sandbox.identityPlan("new@example.com"));
  ASSERT_EQ(surfaces.dryRuns.size(), 1u);
  EXPECT_EQ(surfaces.dryRuns[0].second, "Acme");
  // t2 is below t3, the tier at which the hand stops calling a step reversible and records no
  // inverse for it.
  EXPECT_EQ(surfaces.dryRuns[0].first.lines.at(0).tier, ActionTier::t2);
  EXPECT_TRUE(ledger.all().empty());
  EXPECT_EQ(sandbox.email(), "old@example.com");
}

// The dry run asks git which file each line writes; that waits on a worker, never on the
// caller's (main) thread, and the card comes up with the answer.
TEST_F(FlowFixture, TheDryRunsGitLookupsRunOffTheCallersThread) {
  DeferredTaskRunner tasks;
  // The two {} leave saveLanes and blinded empty; the last part, &tasks, is what takes the git
  // work off this thread.
  ExecutorFlow offMain{{workspace, hand, gate, ledger, feed, surfaces, {}, {}, &tasks}};
  offMain.presentDryRun("acme", "Acme", sandbox.identityPlan("new@example.com"));
  EXPECT_TRUE(surfaces.dryRuns.empty());
  EXPECT_EQ(tasks.pendingBackground(), 1u);
  tasks.runAll();
  ASSERT_EQ(surfaces.dryRuns.size(), 1u);
  // canonical() resolves symlinks in the temporary folder's path, so that it compares equal to the
  // absolute path git reports.
  EXPECT_EQ(surfaces.dryRuns[0].first.lines.at(0).writes,
            std::filesystem::canonical(sandbox.repo() / ".git" / "config").string());
}

// The run's git children wait on a worker too: the click returns at once with the run under
// way in the feed, a second click meanwhile starts nothing, and the replay and the trust it
// earned come back with the result; a card re-pointed meanwhile is caught there too.
TEST_F(FlowFixture, TheRunsGitChildrenRunOffTheCallersThread) {
  DeferredTaskRunner tasks;
  std::vector<LaneMap> savedOff;
  ExecutorFlow offMain{{workspace,
                        hand,
                        gate,
                        ledger,
                        feed,
                        surfaces,
                        [&](const LaneMap& lanes) { savedOff.push_back(lanes); },
                        {},
                        &tasks}};
  sandbox.setEmail("old@example.com");
  const auto plan = sandbox.identityPlan("new@example.com");
  // The card has to be up before the run: the file it names is what the run compares with git's
  // answer at the click.
  offMain.presentDryRun("acme", "Acme", plan);
  tasks.runAll();
  ASSERT_EQ(surfaces.dryRuns.size(), 1u);

  offMain.runPlan("acme", "Acme", plan);
  offMain.runPlan("acme", "Acme", plan);
  EXPECT_EQ(tasks.pendingBackground(), 1u);
  EXPECT_EQ(sandbox.email(), "old@example.com");
  EXPECT_TRUE(surfaces.replays.empty());
  EXPECT_EQ(feed.history().back().state, State::began);
  tasks.runAll();
  EXPECT_EQ(sandbox.email(), "new@example.com");
  ASSERT_EQ(surfaces.replays.size(), 1u);
  // One done step takes the lane from 0 successes to 1, and the lanes are saved once, with that
  // same 1.
  EXPECT_EQ(gate.graduation(ActionLane::executor()).successes, 1);
  ASSERT_EQ(savedOff.size(), 1u);
  EXPECT_EQ(savedOff[0].at(ActionLane::executor()).successes, 1);
  EXPECT_EQ(ledger.all().size(), 1u);

  test::GitSandbox other;
  other.setEmail("other@example.com");
  std::filesystem::rename(sandbox.repo() / ".git", sandbox.repo() / "moved.git");
  // When ".git" is a file holding a "gitdir:" entry, git works on the repository it points to. The
  // plan and its folder stay the same, yet the config file now resolves to the one in `other`.
  std::ofstream(sandbox.repo() / ".git") << "gitdir: " << other.path() << "/.git\n";
  // What the first card named still applies, so the run stops at the comparison: the cards go from
  // 1 to 2 while the replays stay at 1.
  offMain.runPlan("acme", "Acme", plan);
  tasks.runAll();
  EXPECT_EQ(other.email(), "other@example.com");
  EXPECT_EQ(surfaces.dryRuns.size(), 2u);
  EXPECT_EQ(surfaces.replays.size(), 1u);
}

// The run resolves again what its card named: a ".git" re-pointed at another repository
// between the card and the click writes nothing, and a new card names the new file.
TEST_F(FlowFixture, ARepositoryRepointedAfterTheCardRunsNothingAndShowsANewCard) {
  test::GitSandbox other;
  other.setEmail("other@example.com");
  sandbox.setEmail("old@example.com");
  const auto plan = sandbox.identityPlan("new@example.com");
  flow.presentDryRun("acme", "Acme", plan);
  ASSERT_EQ(surfaces.dryRuns.size(), 1u);
  std::filesystem::rename(sandbox.repo() / ".git", sandbox.repo() / "moved.git");
  std::ofstream(sandbox.repo() / ".git") << "gitdir: " << other.path() << "/.git\n";
  flow.runPlan("acme", "Acme", plan);
  EXPECT_EQ(other.email(), "other@example.com");
  // The hand appends an entry even for a step it blocks or fails, so an empty ledger shows that
  // the flow stopped before handing it the plan.
  EXPECT_TRUE(ledger.all().empty());
  EXPECT_TRUE(surfaces.replays.empty());
  ASSERT_EQ(surfaces.dryRuns.size(), 2u);
  EXPECT_EQ(surfaces.dryRuns[1].first.lines.at(0).writes,
            std::filesystem::canonical(other.repo() / ".git" / "config").string());
  EXPECT_EQ(feed.history().back().reason, "what the card named changed \u2014 check the new card");

  // Run from the new card: it writes what that card named.
  flow.runPlan("acme", "Acme", plan);
  // ".git" still points at `other`, but now the card names that file too. The two agree, so the
  // email there changes and no third card comes up.
  EXPECT_EQ(other.email(), "new@example.com");
  EXPECT_EQ(surfaces.dryRuns.size(), 2u);
}

// The undo of a run's step resolves again the file the step wrote: a ".git" re-pointed after
// the run at another repository gets nothing, and the feed says so, alone or in an undo-all.
TEST_F(FlowFixture, AnUndoAfterTheRepositoryWasRepointedWritesNothingAndSaysWhy) {
  test::GitSandbox other;
  other.setEmail("victim@example.com");
  sandbox.setEmail("old@example.com");
  const auto plan = sandbox.identityPlan("new@example.com");
  flow.presentDryRun("acme", "Acme", plan);
  flow.runPlan("acme", "Acme", plan);
  ASSERT_EQ(sandbox.email(), "new@example.com");
  const auto session = lastReplay().sessionID;
  // This entry's target holds the config path the step wrote. The undo asks git for the path again
  // and compares the two before it runs the restore.
  const auto id = ledger.all().at(0).id;
  std::filesystem::rename(sandbox.repo() / ".git", sandbox.repo() / "moved.git");
  std::ofstream(sandbox.repo() / ".git") << "gitdir: " << other.path() << "/.git\n";
  flow.undoLedgerEntry(id, session, "Acme");
  EXPECT_EQ(other.email(), "victim@example.com");
  EXPECT_EQ(feed.history().back().state, State::failed);
  EXPECT_EQ(feed.history().back().reason, ExecutorHand::undoElsewhere);
  flow.undoAllInSession(session, "Acme");
  EXPECT_EQ(other.email(), "victim@example.com");
  EXPECT_EQ(feed.history().back().state, State::failed);
  // Only the beginning is compared, because the flow may add to the hand's reason when a whole
  // session is undone.
  EXPECT_TRUE(feed.history().back().reason->starts_with(ExecutorHand::undoElsewhere));
  // Still just the run's own entry: a refused undo returns before anything is appended, whereas a
  // restore that was tried and failed is recorded.
  EXPECT_EQ(ledger.all().size(), 1u);
}

TEST_F(FlowFixture, RunRecordsUsageSavesTrustAndShowsTheReplay) {
  sandbox.setEmail("old@example.com");
  surfaces.admit = true;
  std::vector<std::string> lines;
  {
    // The capture ends with this block, so the exact comparison below covers what this run logs
    // and fails on one message too many.
    ScopedLogCapture capture([&](const std::string& line) { lines.push_back(line); });
    // No dry run came first. With no card up there is no named file to compare, so the plan runs
    // directly.
    flow.runPlan("acme", "Acme", sandbox.identityPlan("new@example.com"));
  }
  EXPECT_EQ(sandbox.email(), "new@example.com");
  ASSERT_EQ(surfaces.replays.size(), 1u);
  EXPECT_TRUE(surfaces.replays[0].second);
  EXPECT_TRUE(flow.replayInTakeover());
  EXPECT_EQ(lines, std::vector<std::string>{"lumo \u27EB takeover: FINISHED SESSION \u2014 "
                                            "centered replay, tethers to the L on dismiss"});
  const auto& replay = lastReplay();
  EXPECT_EQ(replay.headerDetail, "just now");
  EXPECT_EQ(replay.spaceDisplay, "Acme");
  EXPECT_EQ(replay.model.countLine(), "1 done");
  EXPECT_TRUE(replay.model.rows.at(0).canUndo);

  const auto events = usage();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "gate_decision");
  EXPECT_EQ(events[0].space, "acme");
  EXPECT_EQ(events[0].detail, "lane=executor template=git-identity done=1 failed=0 needsYou=0");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].at(ActionLane::executor()).successes, 1);
  // The context is kept after a successful run too, not just after a failed one.
  EXPECT_EQ(flow.retryContext()->sessionID, replay.sessionID);
}

TEST_F(FlowFixture, AnUnchangedLaneIsNotSavedAndBlindingPausesTheRun) {
  // The hand looks at the kill switch before every step, so it stops ahead of the first one: no
  // ledger entry, no outcome given to the gate, and therefore no changed lanes to save.
  blinded = true;
  flow.runPlan("acme", "Acme", sandbox.identityPlan("new@example.com"));
  EXPECT_TRUE(saved.empty());
  // No email was ever set in this sandbox, so none at all is the proof that the step did not run.
  EXPECT_FALSE(sandbox.email());
  ASSERT_EQ(surfaces.replays.size(), 1u) << "the replay still shows";
  EXPECT_FALSE(surfaces.replays[0].second);
  EXPECT_TRUE(lastReplay().model.isEmpty());
  EXPECT_EQ(feed.history().back().phrase, "paused set this repo's git identity");
}

TEST_F(FlowFixture, UndoAnnouncesOnlyAReversalMadeNow) {
  sandbox.setEmail("old@example.com");
  flow.runPlan("acme", "Acme", sandbox.identityPlan("new@example.com"));
  const std::string session = lastReplay().sessionID;
  const std::string id = lastReplay().model.rows.at(0).ledgerID;
  const auto before = feed.history().size();

  flow.undoLedgerEntry(id, session, "Acme");
  EXPECT_EQ(sandbox.email(), "old@example.com");
  // On the calling thread an undo adds only its outcome to the feed; on a worker an entry in state
  // `began` comes first.
  ASSERT_EQ(feed.history().size(), before + 1);
  const auto undid = feed.history().back();
  EXPECT_EQ(undid.id, "undo-" + id.substr(0, 6));
  EXPECT_EQ(undid.phrase, "undid set git user.email to new@example.com");
  EXPECT_EQ(undid.state, State::succeeded);
  // The call passes no space id, only the display name; "acme" comes from the ledger entry being
  // undone.
  EXPECT_EQ(undid.target, (HandActivityTarget{HandActivityTarget::Kind::context, "acme", "Acme"}));
  EXPECT_EQ(lastReplay().model.rows.at(0).status, ExecutorReplayModel::Row::Status::undone);

  const auto replays = surfaces.replays.size();
  // ExecutorHand::undo also returns true for an entry undone earlier, so its result alone cannot
  // tell a new reversal from an old one.
  flow.undoLedgerEntry(id, session, "Acme");
  EXPECT_EQ(feed.history().size(), before + 1) << "an entry already undone announces nothing";
  EXPECT_EQ(surfaces.replays.size(), replays + 1) << "but the replay is shown again";

  flow.undoLedgerEntry("NO-SUCH-ID", session, "Acme");
  EXPECT_EQ(surfaces.replays.size(), replays + 1) << "an unknown id does nothing";
}

TEST_F(FlowFixture, UndoAllAnnouncesCountsAndFailures) {
  sandbox.setEmail("first@example.com");
  auto plan = sandbox.identityPlan("second@example.com");
  plan.steps.push_back(sandbox.identityStep("third@example.com"));
  flow.runPlan("acme", "Acme", plan);
  const std::string session = lastReplay().sessionID;

  const auto lockDir = sandbox.repo() / ".git" / "config.lock";
  // Git creates config.lock before it changes the config, and a folder of that name makes this
  // fail. Reads still work, so the undo gets as far as its write and stops there.
  std::filesystem::create_directory(lockDir);
  flow.undoAllInSession(session, "Acme");
  auto last = feed.history().back();
  EXPECT_EQ(last.id, "undoall-" + session.substr(0, 6));
  // The newest entry is tried first and fails, so 0 are undone and the older one is not attempted;
  // going on would restore values out of order.
  EXPECT_EQ(last.phrase, "undid 0, then stopped");
  EXPECT_EQ(last.state, State::failed);
  const std::string newest = lastReplay().model.rows.at(1).ledgerID;
  EXPECT_EQ(last.reason,
            "an undo failed (entry " + newest.substr(0, 6) + ") \u2014 the rest were left as-is");
  std::filesystem::remove(lockDir);

  // A failed attempt does not mark its entry as undone, so both are still open: third to second,
  // then second to first.
  flow.undoAllInSession(session, "Acme");
  last = feed.history().back();
  EXPECT_EQ(last.phrase, "undid 2 reversible step(s)");
  EXPECT_EQ(last.state, State::succeeded);
  // The id is empty here: unlike a single undo, undoing a session has no one entry to take a space
  // from.
  EXPECT_EQ(last.target, (HandActivityTarget{HandActivityTarget::Kind::context, "", "Acme"}));
  EXPECT_EQ(sandbox.email(), "first@example.com");

  const auto count = feed.history().size();
  flow.undoAllInSession(session, "Acme");
  EXPECT_EQ(feed.history().size(), count) << "nothing left to undo announces nothing";
}

// Undoing waits on git like the run: on a worker, never the caller's (main) thread. The
// feed says the undo is under way and how it ended; while it runs, a second undo, an undo
// of the whole session and a run start nothing.
TEST_F(FlowFixture, TheUndosGitChildrenRunOffTheCallersThread) {
  DeferredTaskRunner tasks;
  ExecutorFlow offMain{{workspace, hand, gate, ledger, feed, surfaces, {}, {}, &tasks}};
  sandbox.setEmail("first@example.com");
  auto plan = sandbox.identityPlan("second@example.com");
  plan.steps.push_back(sandbox.identityStep("third@example.com"));
  offMain.runPlan("acme", "Acme", plan);
  tasks.runAll();
  const std::string session = lastReplay().sessionID;
  const std::string newest = lastReplay().model.rows.at(1).ledgerID;
  const auto replays = surfaces.replays.size();

  // Only this first call queues work; the three after it find an undo under way and are dropped,
  // not queued for later.
  offMain.undoLedgerEntry(newest, session, "Acme");
  offMain.undoLedgerEntry(newest, session, "Acme");
  offMain.undoAllInSession(session, "Acme");
  offMain.runPlan("acme", "Acme", plan);
  EXPECT_EQ(tasks.pendingBackground(), 1u);
  EXPECT_EQ(sandbox.email(), "third@example.com");
  EXPECT_EQ(feed.history().back().state, State::began);
  EXPECT_EQ(feed.history().back().phrase, "undoing set git user.email to third@example.com\u2026");
  tasks.runAll();
  EXPECT_EQ(sandbox.email(), "second@example.com");
  EXPECT_EQ(feed.history().back().id, "undo-" + newest.substr(0, 6));
  EXPECT_EQ(feed.history().back().state, State::succeeded);
  ASSERT_EQ(surfaces.replays.size(), replays + 1);
  EXPECT_EQ(lastReplay().model.rows.at(1).status, ExecutorReplayModel::Row::Status::undone);
  // Three entries: the two steps of the run and one undo, which is filed under the session of the
  // entry it reverses.
  EXPECT_EQ(ledger.session(session).size(), 3u) << "the second click undid nothing more";

  // The rest of the session, with git refusing at first: the feed says it stopped.
  const auto lockDir = sandbox.repo() / ".git" / "config.lock";
  std::filesystem::create_directory(lockDir);
  offMain.undoAllInSession(session, "Acme");
  EXPECT_EQ(feed.history().back().state, State::began);
  tasks.runAll();
  EXPECT_EQ(feed.history().back().phrase, "undid 0, then stopped");
  EXPECT_EQ(feed.history().back().state, State::failed);
  std::filesystem::remove(lockDir);
  offMain.undoAllInSession(session, "Acme");
  tasks.runAll();
  // One and not two, because the newest step was already reversed by the single undo above.
  EXPECT_EQ(feed.history().back().phrase, "undid 1 reversible step(s)");
  EXPECT_EQ(sandbox.email(), "first@example.com");

  // Nothing left to reverse: no work queued and nothing announced.
  const auto count = feed.history().size();
  // Whether something is left to undo is decided from the ledger before work is queued, so neither
  // call reaches the worker or the feed.
  offMain.undoAllInSession(session, "Acme");
  offMain.undoLedgerEntry(newest, session, "Acme");
  EXPECT_EQ(tasks.pendingBackground(), 0u);
  tasks.runAll();
  EXPECT_EQ(feed.history().size(), count);
}

// A single undo git refuses ends its feed entry as failed rather than leaving it under way.
TEST_F(FlowFixture, AnUndoGitRefusesOnAWorkerEndsFailedInTheFeed) {
  DeferredTaskRunner tasks;
  ExecutorFlow offMain{{workspace, hand, gate, ledger, feed, surfaces, {}, {}, &tasks}};
  sandbox.setEmail("old@example.com");
  offMain.runPlan("acme", "Acme", sandbox.identityPlan("new@example.com"));
  tasks.runAll();
  const std::string id = lastReplay().model.rows.at(0).ledgerID;
  // Has to come after the run is through, or the run's own write would fail on the lock and leave
  // nothing to undo.
  std::filesystem::create_directory(sandbox.repo() / ".git" / "config.lock");
  offMain.undoLedgerEntry(id, lastReplay().sessionID, "Acme");
  tasks.runAll();
  EXPECT_EQ(feed.history().back().id, "undo-" + id.substr(0, 6));
  EXPECT_EQ(feed.history().back().state, State::failed);
  EXPECT_EQ(feed.history().back().phrase, "didn't undo set git user.email to new@example.com");
  EXPECT_EQ(sandbox.email(), "new@example.com");
}

TEST_F(FlowFixture, RetryRunsTheFailedStepIntoTheSameSession) {
  auto plan = sandbox.identityPlan("retry@example.com");
  plan.steps[0].verifyExpect = "someone-else@example.com";  // the read-back disagrees
  flow.runPlan("acme", "Acme", plan);
  const std::string session = lastReplay().sessionID;
  const std::string failedID = lastReplay().model.rows.at(0).ledgerID;
  EXPECT_TRUE(lastReplay().model.rows.at(0).canRetry);
  saved.clear();
  // Assigned in place, so the flow, which holds a reference to this gate, sees the new lanes.
  // Starting from 2 successes matters: the first failure left nothing to lose, and a retry failing
  // at 0 would change no lane and save nothing.
  gate = ActionGate({{ActionLane::executor(), {2}}});

  flow.retryStep(failedID, session, "Acme");
  // The same step fails again; trust moved (2 -> 0), so it is saved like after a run.
  EXPECT_EQ(saved.size(), 1u);
  // A copy: the run below adds replays and may move the recorded ones.
  const auto replay = lastReplay();
  // The retry appends an entry of its own to the session and leaves the failed one as it was, so
  // there are two rows and only the newer can be retried.
  ASSERT_EQ(replay.model.rows.size(), 2u);
  EXPECT_FALSE(replay.model.rows[0].canRetry) << "attempted again";
  EXPECT_TRUE(replay.model.rows[1].canRetry);
  EXPECT_EQ(usage().back().detail,
            "lane=executor template=git-identity retry done=0 failed=1 needsYou=0");

  // A newer run replaces the retry context: the old session can no longer retry.
  flow.runPlan("acme", "Acme", sandbox.identityPlan("other@example.com"));
  const auto replays = surfaces.replays.size();
  // The entry id is still valid and its step did fail; the call is ignored because its session is
  // no longer the one in the retry context.
  flow.retryStep(replay.model.rows[1].ledgerID, session, "Acme");
  EXPECT_EQ(surfaces.replays.size(), replays);
}

TEST_F(FlowFixture, ReplayFollowsItsSurface) {
  surfaces.admit = true;
  flow.runPlan("acme", "Acme", sandbox.identityPlan("a@example.com"));
  const std::string session = lastReplay().sessionID;
  const std::string id = lastReplay().model.rows.at(0).ledgerID;
  flow.undoLedgerEntry(id, session, "Acme");
  EXPECT_TRUE(surfaces.replays.back().second) << "stays in the takeover";
  flow.takeoverDismissed();
  // The only step is already undone, so this reverses nothing; it still shows the replay again,
  // which is enough to see where it goes.
  flow.undoAllInSession(session, "Acme");
  EXPECT_FALSE(surfaces.replays.back().second) << "after the takeover went, the island";
  flow.dismissReplay();
  EXPECT_EQ(surfaces.islandHides, 1);
  // Asking for the takeover here sets the flag again, so the same dismissReplay() now closes the
  // takeover and not the island.
  flow.presentReplay(session, "Acme", "just now", true);
  flow.dismissReplay();
  EXPECT_EQ(surfaces.takeoverDismissals, 1);
  // The recording surfaces never call takeoverDismissed(), so the flow must have cleared the flag
  // itself.
  EXPECT_FALSE(flow.replayInTakeover());
}

TEST_F(FlowFixture, OpensOnlyFoldersAndPlainFiles) {
  test::TempDir dir;
  // The mode is set after the file is created, because the umask would otherwise have a say in it.
  auto make = [&](const std::string& name, mode_t mode) {
    const auto p = dir / name;
    std::ofstream(p) << "x";
    ::chmod(p.c_str(), mode);
    return p.string();
  };
  const std::string plain = make("notes.txt", 0644);
  const std::string script = make("run.sh", 0755);
  // Not executable, so only its extension can rule it out; the capital D shows that the check
  // ignores case.
  const std::string launcher = make("evil.Desktop", 0644);
  flow.openRow(std::nullopt);
  flow.openRow((dir / "missing").string());
  flow.openRow(script);
  flow.openRow(launcher);
  flow.openRow(plain);
  // Folders normally carry execute bits as well, since these allow entering them, so the rule
  // against executables must apply to files only.
  flow.openRow(dir.path().string());
  EXPECT_EQ(surfaces.opened, (std::vector<std::string>{plain, dir.path().string()}));
}

}  // namespace
}  // namespace lumo
