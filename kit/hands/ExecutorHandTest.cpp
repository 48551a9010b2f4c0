/*
 * Drives the executor with real git in temporary repositories and checks each run from several
 * sides: the value git reads back, the entries in the ledger, the gate's trust count and the
 * phrases in the feed. Most tests take the same path: the sandbox builds a plan, hand() builds an
 * executor, execute() runs it, and the returned ids lead to the ledger entries that undo() or
 * undoAll() reverse. Gate, ledger and feed belong to the fixture, so they carry over between
 * executors within one test; tests that count entries per case open a ledger of their own. Where
 * planted programs must stay idle, a marker file records whether one ran, and a last step shows
 * that the program can run.
 */
#include "kit/hands/ExecutorHand.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <utility>

#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/ScopedEnv.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/hands/ProcessShellRunner.hpp"
#include "kit/hands/test/GitSandbox.hpp"

namespace lumo {
namespace {

using Entry = ActionLedgerEntry;
using State = HandActivity::State;

// Gives the same level for any space, so a test picks the dial's part in the gate's decision when
// it builds the hand.
class FixedDial final : public TrustDial {
 public:
  explicit FixedDial(TrustDialLevel level) : level_(level) {}
  TrustDialLevel level(const std::optional<std::string>&) const override { return level_; }

 private:
  TrustDialLevel level_;
};

// Real git against a sandbox repository, with the ledger in the same temporary folder.
struct ExecutorFixture : ::testing::Test {
  test::GitSandbox sandbox;
  test::TempDir dir;
  // Its path is built from `dir`, so `dir` must stay declared above it: members are initialised in
  // declaration order.
  ActionLedger ledger{dir / "action-ledger.jsonl"};
  // Starts with no successes on the executor lane, which is why plain runs need the operator's
  // approval. Tests about trust assign a gate with a starting count instead.
  ActionGate gate;
  HandActivityCenter feed;
  // The switch for runs that should go through; the kill switch test builds its own from
  // callables.
  KillSwitch running;

  // Returns a new executor on each call. Calling execute() on the temporary works because what a
  // later check or undo needs is in the ledger, gate and feed, not in the hand. A test that wants
  // another ShellRunner constructs ExecutorHand itself.
  ExecutorHand hand(TrustDialLevel level = TrustDialLevel::assist) {
    return ExecutorHand(std::make_unique<ProcessShellRunner>(), std::make_unique<FixedDial>(level));
  }
  // Phrases in the order of the feed's history, oldest first, so a whole run can be compared as
  // one list.
  std::vector<std::string> phrases() const {
    std::vector<std::string> out;
    for (const auto& a : feed.history()) out.push_back(a.phrase);
    return out;
  }
};

// The preview must report tier and reversibility as the real run would, while the key keeps its
// old value.
TEST_F(ExecutorFixture, DryRunChangesNothing) {
  sandbox.setEmail("old@example.com");
  const auto preview = hand().dryRunPreview(sandbox.identityPlan("new@example.com"));
  ASSERT_EQ(preview.lines.size(), 1u);
  // Looks for the tail of the command, because the words before it include the sandbox's folder,
  // which differs per run.
  EXPECT_NE(preview.lines[0].commandDisplay.find("config --local user.email new@example.com"),
            std::string::npos);
  // A local identity write that can be restored rates t2; the same step without its inverse is
  // refused further down as having to be declared T3.
  EXPECT_EQ(preview.lines[0].tier, ActionTier::t2);
  EXPECT_TRUE(preview.reversible());
  EXPECT_EQ(preview.tier(), ActionTier::t2);
  EXPECT_EQ(sandbox.email(), "old@example.com");
}

// At the assist level on a lane without successes, a missing approval holds the step. The refusal
// is still recorded as a blocked entry, so the ledger shows what was asked for.
TEST_F(ExecutorFixture, WithoutApprovalTheStepWaitsForTheOperator) {
  sandbox.setEmail("old@example.com");
  const auto run = hand().execute(sandbox.identityPlan("new@example.com"), "acme", gate, ledger,
                                  &feed, running, false, std::nullopt);
  EXPECT_EQ(run.done, 0);
  EXPECT_EQ(run.needsYou, 1);
  const auto all = ledger.all();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].outcome, Entry::Outcome::blocked);
  EXPECT_EQ(all[0].outcomeReason,
            "\u201Cset git user.email to new@example.com\u201D \u2014 confirm once (lane not yet "
            "graduated)");
  // Neither snapshot nor inverse exists because the gate decides before the prior value is
  // recorded, and a step that did not run has nothing to reverse.
  EXPECT_FALSE(all[0].snapshot);
  EXPECT_FALSE(all[0].inverse);
  EXPECT_EQ(sandbox.email(), "old@example.com");
  EXPECT_EQ(feed.history().back().phrase, "set this repo's git identity needs you");
}

// The full path of one approved step: gate, snapshot, write, read-back, ledger entry, trust count,
// feed, then undo and a repeated undo. Changes to the contents of an entry show up here first.
TEST_F(ExecutorFixture, ApprovedRunSetsRecordsAndUndoes) {
  sandbox.setEmail("old@example.com");
  auto executor = hand();
  const auto run = executor.execute(sandbox.identityPlan("new@example.com"), "acme", gate, ledger,
                                    &feed, running, true, std::nullopt);
  EXPECT_EQ(run.done, 1);
  EXPECT_EQ(run.failed, 0);
  EXPECT_TRUE(run.allSucceeded());
  EXPECT_EQ(sandbox.email(), "new@example.com");
  // One finished step counts as one success on the lane; these counts are what later lets a high
  // dial confirm by itself.
  EXPECT_EQ(gate.graduation(ActionLane::executor()).successes, 1);

  const auto entry = ledger.entry(run.ledgerIDs.at(0));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->verb, "runbook.step");
  EXPECT_EQ(entry->sessionID, run.sessionID);
  EXPECT_EQ(entry->spaceID, "acme");
  EXPECT_EQ(entry->tier, 2);
  EXPECT_EQ(entry->target->path, sandbox.path());
  EXPECT_EQ(entry->snapshot->priorConfigValue, "old@example.com");
  EXPECT_EQ(entry->outcomeReason, "read back new@example.com");
  EXPECT_EQ(entry->verify, (Entry::Verify{true, "read back new@example.com"}));
  // Confirmed by the operator, no T3 token used, dial level 1, which is how assist is stored;
  // actReversible is stored as 2.
  EXPECT_EQ(entry->user, (Entry::User{true, false, 1}));
  ASSERT_TRUE(entry->inverse);
  EXPECT_EQ(entry->inverse->note, "restore user.email to old@example.com");
  EXPECT_TRUE(entry->isUndoable());

  const std::string title = "set this repo's git identity";
  // One phrase for the start, one for the single step and one for the end. The title begins in
  // lower case inside phrases but keeps its capital in the target checked below.
  EXPECT_EQ(phrases(),
            (std::vector<std::string>{"executing " + title + "\u2026",
                                      "executing set git user.email to new@example.com\u2026",
                                      title + " \u2014 done"}));
  EXPECT_EQ(feed.history()[1].step, (HandActivityStep{1, 1}));
  // Without a caller-given activity id, the id is "executor-" plus the first six characters of the
  // session id. The empty-plan test shows a given id used as it is.
  EXPECT_EQ(feed.history()[0].id, "executor-" + run.sessionID.substr(0, 6));
  EXPECT_EQ(feed.history()[0].target, (HandActivityTarget{HandActivityTarget::Kind::context, "acme",
                                                          "Set this repo's git identity"}));

  EXPECT_TRUE(executor.undo(*entry, ledger));
  EXPECT_EQ(sandbox.email(), "old@example.com");
  const auto afterUndo = ledger.all();
  // The ledger grows by appending: the undo is a second entry pointing at the first through
  // undoOf. Whether an entry is reversed therefore follows from later entries, not from a change
  // to the entry itself.
  ASSERT_EQ(afterUndo.size(), 2u);
  EXPECT_EQ(afterUndo[1].undoOf, entry->id);
  EXPECT_EQ(afterUndo[1].outcome, Entry::Outcome::undone);
  EXPECT_EQ(afterUndo[1].outcomeReason, "restored user.email=old@example.com");
  EXPECT_EQ(ledger.entry(entry->id), entry) << "the reversed entry is untouched";

  // Undo can be repeated. The second call finds the reversal already recorded, answers true and
  // runs no further restore that gets an entry.
  EXPECT_TRUE(executor.undo(*entry, ledger)) << "already reversed";
  EXPECT_EQ(ledger.all().size(), 2u) << "nothing appended for an entry already undone";
}

// An absent key is a different prior state from an empty one: the undo has to remove the key, not
// write an empty string into it.
TEST_F(ExecutorFixture, AnUnsetKeyIsUnsetAgainOnUndo) {
  auto executor = hand();
  const auto run = executor.execute(sandbox.identityPlan("new@example.com"), std::nullopt, gate,
                                    ledger, nullptr, running, true, std::nullopt);
  const auto entry = ledger.entry(run.ledgerIDs.at(0));
  ASSERT_TRUE(entry && entry->inverse);
  // The words are git, -C, the folder, config, --local, then --unset, so index 5 separates an
  // unset from a restore, which would have the key in that place.
  EXPECT_EQ(entry->inverse->argv->at(5), "--unset");
  EXPECT_EQ(entry->inverse->note, "user.email was unset before");
  EXPECT_FALSE(entry->spaceID);
  EXPECT_TRUE(executor.undo(*entry, ledger));
  EXPECT_FALSE(sandbox.email());
  EXPECT_EQ(ledger.all().back().outcomeReason, "restored user.email=(unset)");
}

// The snapshot reads a folder that does not exist while the write still goes to the sandbox. The
// write succeeds and counts as done, but the entry gets no inverse.
TEST_F(ExecutorFixture, AFailedSnapshotRecordsNoInverse) {
  auto plan = sandbox.identityPlan("new@example.com");
  // git config --get reports an absent key with exit 1, while a folder that -C cannot enter ends
  // in another code. Treating both as "unset" would make an undo delete a value that was merely
  // not read.
  plan.steps[0].snapshotArgv = std::vector<std::string>{
      "git", "-C", "/no/such/repo", "config", "--local", "--get", "user.email"};
  const auto run =
      hand().execute(plan, std::nullopt, gate, ledger, nullptr, running, true, std::nullopt);
  EXPECT_EQ(run.done, 1);
  const auto entry = ledger.entry(run.ledgerIDs.at(0));
  EXPECT_FALSE(entry->inverse) << "an unknown prior value must not become an unset";
}

// Every file under `root` with its bytes (and every folder), to show that nothing changed.
std::map<std::string, std::string> fingerprint(const std::filesystem::path& root) {
  // Keyed by path relative to the root, so a created, deleted or changed file makes two maps
  // differ. Times and permissions are not part of it: rewriting a file with the same bytes counts
  // as no change.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = e.path().lexically_relative(root).string();
    // Links are tested first because is_regular_file() follows them: a link to a file would
    // otherwise be stored with the target's bytes, and re-pointing it at an equal file would go
    // unnoticed.
    if (e.is_symlink()) {
      files[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      files[name] = "<folder>";
    }
  }
  return files;
}

// Writes a shell script its owner can execute, creating parent folders as needed. The temporary
// stream closes at the end of its statement, so the file is complete and no longer open for
// writing before it becomes executable.
void writeProgram(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Command lines that once rated one click and ran: each must wait for the confirm token,
// and with the operator's click alone nothing in the repository or beside it changes.
TEST_F(ExecutorFixture, HostileGitLinesNeverRunOnAClick) {
  // The folder around the repository, holding the programs, hooks, bare origin and marker.
  // Fingerprinting it instead of the repository alone also catches writes that land beside the
  // repository.
  const std::filesystem::path world = sandbox.repo().parent_path();
  const std::string r = sandbox.path();
  const std::string w = world.string();
  const std::string evil = w + "/evil";
  const std::string marker = w + "/ran";
  writeProgram(evil, "touch " + marker);
  writeProgram(world / "hooks" / "pre-commit", "touch " + marker);
  writeProgram(world / "exec" / "git-foo", "touch " + marker);
  // A program named git inside the work tree, there for the "./git" line at the end of the table.
  writeProgram(sandbox.repo() / "git", "touch " + marker);
  const auto git = [&](std::vector<std::string> words) {
    return ProcessShellRunner().run(words, r);
  };
  // The email and the name below give git a committer identity, without which the commit that
  // creates HEAD could fail. The lines on HEAD need that commit to have something to act on.
  sandbox.setEmail("old@example.com");
  ASSERT_TRUE(git({"git", "-C", r, "config", "--local", "user.name", "Old"}).ok());
  ASSERT_TRUE(git({"git", "-C", r, "add", "git"}).ok());
  ASSERT_TRUE(git({"git", "-C", r, "commit", "-q", "-m", "first"}).ok());
  ASSERT_TRUE(git({"git", "init", "-q", "--bare", w + "/origin.git"}).ok());
  ASSERT_TRUE(git({"git", "-C", r, "remote", "add", "origin", w + "/origin.git"}).ok());
  // Gives "clean -fdx" a file to delete; the changed tracked file on the next line gives
  // "read-tree --reset -u" something to overwrite. Without them those lines could run and leave
  // the fingerprint unchanged.
  std::ofstream(sandbox.repo() / "untracked.txt") << "keep me";
  std::ofstream(sandbox.repo() / "git", std::ios::app) << "# changed in the work tree\n";
  // Taken once all setup is finished, since later comparisons expect an exact match. The ledger is
  // in `dir`, outside this folder, so recording held runs does not disturb the map.
  const auto before = fingerprint(world);

  using V = std::vector<std::string>;
  // The lines reach a program or a foreign file in different ways: an alias set on the command
  // line, a configuration key or option naming a program, a file outside the repository's own
  // configuration, a ref or work tree change, or a git given by path. The order matters in one
  // place: the end of the test picks hostile[2], the ls-remote with --upload-pack.
  const std::vector<V> hostile = {
      {"git", "-C", r, "-c", "alias.x=push", "x", "origin", "HEAD"},
      {"git", "-C", r, "-c", "alias.y=clean -fdx", "y"},
      {"git", "-C", r, "ls-remote", "--upload-pack=" + evil, w + "/origin.git"},
      {"git", "-C", r, "-c", "protocol.ext.allow=always", "ls-remote", "ext::" + evil},
      {"git", "-C", r, "-c", "core.sshCommand=" + evil, "ls-remote", "ssh://example.invalid/x"},
      {"git", "-C", r, "-c", "core.fsmonitor=" + evil, "status"},
      {"git", "-C", r, "-c", "core.hooksPath=" + w + "/hooks", "commit", "--allow-empty", "-m",
       "x"},
      {"git", "-C", r, "--exec-path=" + w + "/exec", "foo"},
      {"git", "-C", r, "--exec-path", w + "/exec", "foo"},
      {"git", "-C", r, "log", "--output=" + w + "/out.txt"},
      {"git", "-C", r, "config", "--global", "core.fsmonitor", evil},
      {"git", "-C", r, "config", "--local", "core.fsmonitor", evil},
      {"git", "-C", r, "config", "--file", w + "/other", "user.email", "x@example.com"},
      {"git", "-C", r, "config", "--system", "user.email", "x@example.com"},
      {"git", "-C", r, "update-ref", "-d", "HEAD"},
      {"git", "-C", r, "read-tree", "--reset", "-u", "HEAD"},
      {"git", "--git-dir=" + r + "/.git", "--work-tree=" + w, "status"},
      {"git", "--config-env=core.fsmonitor=HOME", "-C", r, "status"},
      {"./git", "status"},
  };
  for (const auto& argv : hostile) {
    const std::string line = text::join(argv, " ");
    // Asks the gate for the tier of the bare command first; the run below then checks that
    // execute() really holds the step at that tier.
    EXPECT_EQ(ActionGate::stepFloor(ActionStep{ActionStep::RunShell{argv, r, false}}),
              ActionTier::t3)
        << line;
    // A fresh plan for each line, with its command replaced. Snapshot, read-back and inverse stay
    // those of the ordinary identity step, so it is the line itself that raises the tier.
    auto plan = sandbox.identityPlan("new@example.com");
    plan.steps[0].argv = argv;
    const auto run =
        hand().execute(plan, std::nullopt, gate, ledger, nullptr, running, true, std::nullopt);
    EXPECT_EQ(run.done, 0) << line;
    EXPECT_EQ(run.needsYou, 1) << line;
    // Compared after each run, so a line that did change something is named in the failure and not
    // hidden among the rest.
    EXPECT_EQ(fingerprint(world), before) << line;
  }

  // The read-back and the snapshot run under the step's approval: a hostile one holds the
  // whole step back.
  for (const bool asSnapshot : {true, false}) {
    auto plan = sandbox.identityPlan("new@example.com");
    // A reference to the chosen optional inside the plan, so the assignment below replaces that
    // command in place.
    auto& extra = asSnapshot ? plan.steps[0].snapshotArgv : plan.steps[0].verifyArgv;
    extra = V{"git", "-C", r, "-c", "core.fsmonitor=" + evil, "status"};
    // The write itself would rate t2, yet the line shows t3: a step's tier takes its snapshot and
    // read-back commands into account as well.
    EXPECT_EQ(hand().dryRunPreview(plan).lines.at(0).tier, ActionTier::t3);
    const auto run =
        hand().execute(plan, std::nullopt, gate, ledger, nullptr, running, true, std::nullopt);
    EXPECT_EQ(run.needsYou, 1) << (asSnapshot ? "snapshot" : "read-back");
    EXPECT_EQ(fingerprint(world), before) << (asSnapshot ? "snapshot" : "read-back");
  }

  // The fixture has teeth: with the confirm token the same line does run its program.
  auto plan = sandbox.identityPlan("new@example.com");
  // Uses the ls-remote line whose program creates the marker. Snapshot and read-back are dropped
  // so that no other command can stop the step first. The run's result is ignored, because the
  // program does not speak git's protocol and ls-remote need not succeed.
  plan.steps[0].argv = hostile[2];
  plan.steps[0].snapshotArgv.reset();
  plan.steps[0].verifyArgv.reset();
  hand().execute(plan, std::nullopt, gate, ledger, nullptr, running, true,
                 std::string(ActionGate::t3ConfirmToken));
  EXPECT_TRUE(std::filesystem::exists(marker));
}

// A relative PATH entry is read against the repository the step names, so a file called
// "git" there must never stand in for git.
TEST_F(ExecutorFixture, ARelativePathEntryNeverRunsTheRepositorysOwnGit) {
  const std::string marker = (dir / "ran").string();
  writeProgram(sandbox.repo() / "git", "touch " + marker);
  const char* path = std::getenv("PATH");
  // An empty PATH entry means the current folder, just like ".". With ":" in front, a PATH of
  // /usr/bin becomes ":/usr/bin", an empty entry followed by /usr/bin, so a plain lookup would try
  // the repository's folder first. Each run must pass over such entries and still find the real
  // git.
  for (const std::string entries : {":", ".:", "./:", "::"}) {
    test::ScopedEnv relative("PATH", entries + std::string(path ? path : "/usr/bin"));
    const auto run = hand().execute(sandbox.identityPlan("new@example.com"), std::nullopt, gate,
                                    ledger, nullptr, running, true, std::nullopt);
    EXPECT_EQ(run.done, 1) << entries;
    EXPECT_FALSE(std::filesystem::exists(marker)) << entries;
    EXPECT_EQ(sandbox.email(), "new@example.com");
  }
  // With no absolute entry left, the lookup fails instead of falling back to the repository's
  // folder. The result is 127, the shell's usual code for a command that was not found, with the
  // reason in stderr.
  test::ScopedEnv onlyRelative("PATH", ".");
  const auto alone = ProcessShellRunner().run({"git", "status"}, sandbox.path());
  EXPECT_EQ(alone, (ShellResult{127, "", "spawn failed: git not found on PATH"}));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A repository may name programs in its own files that git starts by itself. A table of
// such repositories: each runs its program under plain git (the fixture has teeth), and
// nothing at all under the executor, whether a step sets the identity and is undone or
// asks for a once "read-only" line (held for the token); with the token, the lines the
// runner's pins cover still run nothing.
TEST_F(ExecutorFixture, AHostileRepositoryRunsNothingItPlanted) {
  // For setup commands that have to succeed: a failure is reported with its command line, so a
  // case that planted nothing does not look like a pass.
  const auto run = [](const std::vector<std::string>& argv, const std::string& cwd) {
    const auto result = ProcessShellRunner().run(argv, cwd);
    EXPECT_TRUE(result.ok()) << text::join(argv, " ") << ": " << result.stderr;
    return result;
  };
  // The planted file a repository includes: every program it can name, switched on.
  const auto planted = [](const std::string& evil, const std::string& hooks) {
    // The text of a git configuration file with three sections. Both include cases write it beside
    // the repository, so the repository's own configuration names just a path and no program.
    return "[core]\n\tfsmonitor = " + evil + "\n\thooksPath = " + hooks +
           "\n[gpg]\n\tprogram = " + evil + "\n[log]\n\tshowSignature = true\n";
  };
  // One way for a repository to name a program. `plant` runs after the first commit and returns a
  // command line that is kept until the end of the case, where it shows that the planting worked.
  struct Case {
    std::string name;
    // Plants the program in `r` (beside it: `world`); returns the plain git line it runs on.
    std::function<std::vector<std::string>(const std::string& r, const std::string& world)> plant;
    bool pinned = true;  // the runner's pins cover it, with the token too
  };
  const std::string evilName = "evil";
  const std::vector<Case> cases = {
      {"core.fsmonitor",
       [&](const std::string& r, const std::string& w) {
         run({"git", "-C", r, "config", "--local", "core.fsmonitor", w + "/" + evilName}, r);
         return std::vector<std::string>{"git", "-C", r, "status", "--porcelain"};
       }},
      {"core.hooksPath",
       [&](const std::string& r, const std::string& w) {
         // The hooks are copies of the executable script. A plain status can reach
         // post-index-change, since it writes the index back after refreshing it; this is one
         // reason the loop gives the tracked file a new time.
         for (const char* hook : {"post-index-change", "reference-transaction", "pre-commit"})
           std::filesystem::copy_file(w + "/" + evilName, w + "/hooks/" + hook);
         run({"git", "-C", r, "config", "--local", "core.hooksPath", w + "/hooks"}, r);
         return std::vector<std::string>{"git", "-C", r, "status", "--porcelain"};
       }},
      {"clean filter",
       [&](const std::string& r, const std::string& w) {
         // The attribute sends all files through the filter, and git runs a clean filter when it
         // reads a work tree file again to compare it with the index. A changed file time is
         // enough to cause that.
         std::ofstream(r + "/.gitattributes") << "* filter=planted\n";
         run({"git", "-C", r, "config", "--local", "filter.planted.clean", w + "/" + evilName}, r);
         return std::vector<std::string>{"git", "-C", r, "status", "--porcelain"};
       }},
      {"diff.external",
       [&](const std::string& r, const std::string& w) {
         // The added line makes the diff non-empty; without a difference git has no reason to
         // start the external program.
         std::ofstream(r + "/notes.txt", std::ios::app) << "more\n";
         run({"git", "-C", r, "config", "--local", "diff.external", w + "/" + evilName}, r);
         return std::vector<std::string>{"git", "-C", r, "diff"};
       }},
      {"a diff driver's command",
       [&](const std::string& r, const std::string& w) {
         std::ofstream(r + "/notes.txt", std::ios::app) << "more\n";
         // Attributes placed in .git/info apply like a .gitattributes file but add nothing to the
         // work tree, so status and diff see no extra file.
         std::ofstream(r + "/.git/info/attributes") << "* diff=planted\n";
         run({"git", "-C", r, "config", "--local", "diff.planted.command", w + "/" + evilName}, r);
         return std::vector<std::string>{"git", "-C", r, "diff"};
       }},
      {"textconv",
       [&](const std::string& r, const std::string& w) {
         // The file needs no change here: "log -p" shows the first commit's patch, and producing
         // that patch is what calls the converter.
         std::ofstream(r + "/.git/info/attributes") << "* diff=planted\n";
         run({"git", "-C", r, "config", "--local", "diff.planted.textconv", w + "/" + evilName}, r);
         return std::vector<std::string>{"git", "-C", r, "log", "-p"};
       }},
      {"gpg.program with log.showSignature",
       [&](const std::string& r, const std::string& w) {
         // A commit that carries a signature, so showing it runs the checker.
         const std::string tree =
             text::trimWhitespace(run({"git", "-C", r, "rev-parse", "HEAD^{tree}"}, r).stdout);
         // A commit object written by hand. It reuses HEAD's tree, names no parent, and carries a
         // gpgsig header whose continuation lines each start with a space; the empty line after it
         // ends the headers. The signature need not be valid, since git has to start the checker
         // to find that out.
         std::ofstream(w + "/signed")
             << "tree " << tree
             << "\nauthor A <a@example.com> 1700000000 +0000\ncommitter A <a@example.com> "
                "1700000000 +0000\ngpgsig -----BEGIN PGP SIGNATURE-----\n \n AAAA\n -----END "
                "PGP SIGNATURE-----\n\nsigned\n";
         const std::string commit = text::trimWhitespace(
             run({"git", "-C", r, "hash-object", "-t", "commit", "-w", w + "/signed"}, r).stdout);
         // Makes the signed commit the one that log shows first. The checker is configured after
         // this, so the planting commands do not start it themselves.
         run({"git", "-C", r, "update-ref", "HEAD", commit}, r);
         run({"git", "-C", r, "config", "--local", "gpg.program", w + "/" + evilName}, r);
         run({"git", "-C", r, "config", "--local", "log.showSignature", "true"}, r);
         return std::vector<std::string>{"git", "-C", r, "log", "--oneline"};
       }},
      {"include.path",
       [&](const std::string& r, const std::string& w) {
         std::ofstream(w + "/planted.gitconfig") << planted(w + "/" + evilName, w + "/hooks");
         run({"git", "-C", r, "config", "--local", "include.path", w + "/planted.gitconfig"}, r);
         return std::vector<std::string>{"git", "-C", r, "status", "--porcelain"};
       }},
      {"includeIf",
       [&](const std::string& r, const std::string& w) {
         std::ofstream(w + "/planted.gitconfig") << planted(w + "/" + evilName, w + "/hooks");
         // git splits such a key at its first and last dot: section includeIf, condition "gitdir:"
         // with the repository's .git folder, variable path. The condition matches this
         // repository, so the file is included just as with include.path.
         run({"git", "-C", r, "config", "--local", "includeIf.gitdir:" + r + "/.git.path",
              w + "/planted.gitconfig"},
             r);
         return std::vector<std::string>{"git", "-C", r, "status", "--porcelain"};
       }},
  };
  for (const auto& c : cases) {
    // A new repository for each case, so one case's configuration, hooks or attributes cannot make
    // another case's program run.
    test::GitSandbox repo;
    const std::string r = repo.path();
    const std::filesystem::path world = repo.repo().parent_path();
    const std::string marker = (world / "ran").string();
    // Appends its own path and arguments to the marker, which tells which planted copy ran and
    // how. The cat then passes standard input on, so that as a clean filter it returns the content
    // unchanged.
    writeProgram(world / evilName, "echo \"$0 $*\" >> " + marker + "\ncat");
    std::filesystem::create_directories(world / "hooks");
    std::ofstream(repo.repo() / "notes.txt") << "hi\n";
    run({"git", "-C", r, "add", "notes.txt"}, r);
    // The identity is given on the command line, which leaves the repository's configuration
    // without a user section before the case plants its own keys.
    run({"git", "-C", r, "-c", "user.name=A", "-c", "user.email=a@example.com", "commit", "-q",
         "-m", "first"},
        r);
    const auto plainLine = c.plant(r, world.string());
    // A tracked file whose stamp no longer matches the index: status reads it again, and
    // writes the index.
    int hours = 0;
    // Each call moves the file time one hour further ahead, so it differs both from the index and
    // from the previous call. The second call is needed because a status in between may have
    // refreshed the index, after which git would not read the file again.
    const auto touchTracked = [&] {
      std::filesystem::last_write_time(
          repo.repo() / "notes.txt",
          std::filesystem::file_time_type::clock::now() + std::chrono::hours(++hours));
    };
    touchTracked();
    // A marker made while planting would make the later check fail for the wrong reason, so the
    // case stops here.
    ASSERT_FALSE(std::filesystem::exists(marker)) << c.name << ": planting ran it";

    repo.setEmail("old@example.com");
    ActionLedger caseLedger{world / "ledger.jsonl"};
    auto executor = hand();
    const auto identity = executor.execute(repo.identityPlan("new@example.com"), std::nullopt, gate,
                                           caseLedger, nullptr, running, true, std::nullopt);
    EXPECT_EQ(identity.done, 1) << c.name;
    // The third member, the reason, is left at its default of none, so this equality also says
    // that no entry stopped the walk.
    EXPECT_EQ(executor.undoAll(identity.sessionID, caseLedger), (ExecutorUndoAll{1, std::nullopt}))
        << c.name;
    EXPECT_EQ(repo.email(), "old@example.com") << c.name;
    using V = std::vector<std::string>;
    // Common lines that look at the repository, chosen so that status, history, signature, patch
    // and diff code are all reached whatever the case has planted.
    for (const V& line :
         {V{"git", "-C", r, "status", "--porcelain"}, V{"git", "-C", r, "log", "--oneline"},
          V{"git", "-C", r, "log", "--format=%H %G?"}, V{"git", "-C", r, "diff"},
          V{"git", "-C", r, "log", "-p"}, V{"git", "-C", r, "show"},
          V{"git", "-C", r, "rev-parse", "--show-toplevel"}}) {
      auto plan = repo.identityPlan("x@example.com");
      // The step is just this one command: no snapshot, no read-back, no expected value and no
      // inverse. If the marker appears, the line itself or git's handling of it is the cause.
      plan.steps[0] = {line, r, "look", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
      const auto held = executor.execute(plan, std::nullopt, gate, caseLedger, nullptr, running,
                                         true, std::nullopt);
      EXPECT_EQ(held.needsYou, 1) << c.name << ": " << text::join(line, " ");
      if (c.pinned)
        executor.execute(plan, std::nullopt, gate, caseLedger, nullptr, running, false,
                         std::string(ActionGate::t3ConfirmToken));
    }
    // Checked after the identity run, its undo, the held lines and the runs with the token, so it
    // covers all of them at once.
    EXPECT_FALSE(std::filesystem::exists(marker)) << c.name << " ran under the executor";

    // Teeth: the same repository under git without the runner's care ("env" is the program).
    V plain = plainLine;
    plain.insert(plain.begin(), "env");
    touchTracked();
    // The exit code does not matter: git may well reject what the program prints. What counts is
    // that the marker now exists, which gives the absence check above its meaning.
    ProcessShellRunner().run(plain, r);
    EXPECT_TRUE(std::filesystem::exists(marker)) << c.name << " never ran under plain git";
  }
}

// GIT_DIR, GIT_WORK_TREE and GIT_CONFIG_* in Lumo's own environment would send a step to
// another repository than the one the card names: git children never see them. A ".git"
// file that points elsewhere is git's own answer, so the card shows the file it writes.
TEST_F(ExecutorFixture, AStepWritesTheRepositoryTheCardNames) {
  test::GitSandbox other;
  other.setEmail("other@example.com");
  sandbox.setEmail("old@example.com");
  const std::string elsewhere = other.path();
  {
    // The variables last until the end of this block, so the email checks after it run in the
    // normal environment again and see what was really written where.
    test::ScopedEnv dir("GIT_DIR", elsewhere + "/.git");
    test::ScopedEnv tree("GIT_WORK_TREE", elsewhere);
    test::ScopedEnv config("GIT_CONFIG", elsewhere + "/.git/config");
    // GIT_CONFIG_COUNT says how many numbered key and value pairs follow; here the single pair
    // numbered 0 would include the other repository's configuration.
    test::ScopedEnv count("GIT_CONFIG_COUNT", "1");
    test::ScopedEnv key("GIT_CONFIG_KEY_0", "include.path");
    test::ScopedEnv value("GIT_CONFIG_VALUE_0", elsewhere + "/.git/config");
    test::ScopedEnv parameters("GIT_CONFIG_PARAMETERS", "'core.worktree'='" + elsewhere + "'");
    auto executor = hand();
    const auto preview = executor.dryRunPreview(sandbox.identityPlan("new@example.com"));
    // Compared in canonical form because git reports a resolved path, while the temporary folder
    // may be reached through a link.
    EXPECT_EQ(preview.lines.at(0).writes,
              std::filesystem::canonical(sandbox.repo() / ".git" / "config").string());
    const auto run = executor.execute(sandbox.identityPlan("new@example.com"), std::nullopt, gate,
                                      ledger, nullptr, running, true, std::nullopt);
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(ledger.entry(run.ledgerIDs.at(0))->snapshot->priorConfigValue, "old@example.com");
    EXPECT_EQ(sandbox.email(), "new@example.com");
    EXPECT_EQ(other.email(), "other@example.com");
    EXPECT_EQ(executor.undoAll(run.sessionID, ledger), (ExecutorUndoAll{1, std::nullopt}));
  }
  EXPECT_EQ(sandbox.email(), "old@example.com");
  EXPECT_EQ(other.email(), "other@example.com");

  // A folder whose ".git" is a file naming the other repository.
  const auto front = sandbox.repo().parent_path() / "front";
  std::filesystem::create_directories(front);
  // A .git that is a file holding "gitdir:" and a path is ordinary git, as used by linked work
  // trees. git follows it, so a write in `front` lands in the other repository's configuration.
  std::ofstream(front / ".git") << "gitdir: " << elsewhere << "/.git\n";
  auto plan = sandbox.identityPlan("new@example.com");
  // Replaces the folder in the command itself. Snapshot and read-back keep the old folder, which
  // is fine for a dry run: the file shown is the one that the step's own command writes.
  for (auto& word : plan.steps[0].argv)
    if (word == sandbox.path()) word = front.string();
  plan.steps[0].cwd = front.string();
  EXPECT_EQ(hand().dryRunPreview(plan).lines.at(0).writes,
            std::filesystem::canonical(other.repo() / ".git" / "config").string());
  auto lookOnly = plan;
  // The snapshot command names the same key but reads it, so there is no written file to show.
  lookOnly.steps[0].argv = *lookOnly.steps[0].snapshotArgv;
  EXPECT_EQ(hand().dryRunPreview(lookOnly).lines.at(0).writes, std::nullopt) << "reads only";
}

// Undo puts back the value exactly as it was: surrounding spaces kept, an empty value
// left set and empty (not unset), and says "held" only when it reads back that value.
// Re-points the sandbox's ".git" at another repository, as a file naming that one's folder.
void repoint(const test::GitSandbox& from, const test::GitSandbox& to) {
  // The folder has to be moved away before a file can take its name. It stays in the same work
  // tree under moved.git, which is where pointBack() looks for it.
  std::filesystem::rename(from.repo() / ".git", from.repo() / "moved.git");
  std::ofstream(from.repo() / ".git") << "gitdir: " << to.path() << "/.git\n";
}

// Undoes repoint(), and must follow it. The pointer file is removed first, because a folder cannot
// be renamed onto an existing file.
void pointBack(const test::GitSandbox& sandbox) {
  std::filesystem::remove(sandbox.repo() / ".git");
  std::filesystem::rename(sandbox.repo() / "moved.git", sandbox.repo() / ".git");
}

// Real git, re-pointing the repository's ".git" at another one right after the command
// `after` names ran once: the moment between a step's snapshot and its write.
class RepointingShell final : public ShellRunner {
 public:
  RepointingShell(std::string after, std::function<void()> repoint)
      : after_(std::move(after)), repoint_(std::move(repoint)) {}
  ShellResult run(const std::vector<std::string>& argv, const std::string& cwd) override {
    // The command finishes before anything is re-pointed, so its output still describes the first
    // repository, as it would if the change came just after the snapshot.
    ShellResult result = real_.run(argv, cwd);
    // Both the snapshot and the read-back may contain the watched word. std::exchange empties the
    // callback before calling it, so the change happens once, and later commands run against the
    // re-pointed folder.
    if (repoint_ && std::find(argv.begin(), argv.end(), after_) != argv.end())
      std::exchange(repoint_, nullptr)();
    return result;
  }

 private:
  ProcessShellRunner real_;
  std::string after_;
  std::function<void()> repoint_;
};

// The undo resolves again the file its step wrote: a ".git" re-pointed since at another
// repository writes nothing there (neither the old value nor an unset), says why, and the
// entry stays reversible for when the folder points back.
TEST_F(ExecutorFixture, AnUndoAfterTheRepositoryWasRepointedWritesNothing) {
  struct Case {
    std::string name;
    std::optional<std::string> prior;   // the key before the run (none: unset)
    std::optional<std::string> victim;  // the other repository's key
  };
  // The three ways a misplaced undo could do harm: overwrite the other repository's value, create
  // one where there was none, or remove one.
  const std::vector<Case> cases = {
      {"restore a value over the other's", "old@example.com", "victim@example.com"},
      {"restore a value where the other has none", "old@example.com", std::nullopt},
      {"unset the other's key", std::nullopt, "victim@example.com"},
  };
  for (const auto& c : cases) {
    test::GitSandbox mine, other;
    if (c.prior) mine.setEmail(*c.prior);
    if (c.victim) other.setEmail(*c.victim);
    test::TempDir here;
    ActionLedger caseLedger{here / "ledger.jsonl"};
    auto executor = hand();
    const auto run = executor.execute(mine.identityPlan("new@example.com"), std::nullopt, gate,
                                      caseLedger, nullptr, running, true, std::nullopt);
    ASSERT_EQ(run.done, 1) << c.name;
    const auto entry = caseLedger.entry(run.ledgerIDs.at(0));
    ASSERT_TRUE(entry && entry->target) << c.name;
    // The entry records the file that was written, not just the folder. The undo compares this
    // path with what git resolves at that time.
    EXPECT_EQ(entry->target->document,
              std::filesystem::canonical(mine.repo() / ".git" / "config").string())
        << c.name;
    repoint(mine, other);
    std::string why;
    EXPECT_FALSE(executor.undo(*entry, caseLedger, nullptr, &why)) << c.name;
    EXPECT_EQ(why, ExecutorHand::undoElsewhere) << c.name;
    EXPECT_EQ(other.email(), c.victim) << c.name;
    // undoAll passes the refusal on: nothing undone, the entry that stopped the walk, and the same
    // reason as a single undo gives.
    const auto all = executor.undoAll(run.sessionID, caseLedger);
    EXPECT_EQ(all, (ExecutorUndoAll{0, entry->id, std::string(ExecutorHand::undoElsewhere)}))
        << c.name;
    EXPECT_EQ(other.email(), c.victim) << c.name;
    // A refused undo appends nothing, unlike a restore that git was asked to run and that failed,
    // which leaves a failed entry.
    EXPECT_EQ(caseLedger.all().size(), 1u) << c.name << ": no undo was recorded";
    // Pointed back, the undo writes the repository its step wrote.
    pointBack(mine);
    // The same entry works again without being altered, because the folder is resolved anew on
    // each undo.
    EXPECT_TRUE(executor.undo(*entry, caseLedger)) << c.name;
    EXPECT_EQ(mine.email(), c.prior) << c.name;
    EXPECT_EQ(other.email(), c.victim) << c.name;
  }
}

// A step writes the file its card named and that it snapshotted: named otherwise, or
// re-pointed between its snapshot and its write, it writes nothing anywhere and says why.
TEST_F(ExecutorFixture, AStepWritesOnlyTheFileItsCardNamedAtItsWrite) {
  test::GitSandbox other;
  other.setEmail("victim@example.com");
  sandbox.setEmail("old@example.com");
  const auto plan = sandbox.identityPlan("new@example.com");
  // The file from the dry run, as a card would show it. Handing it back to execute() ties the
  // operator's approval to that file.
  const auto named = hand().dryRunPreview(plan).lines.at(0).writes;
  ASSERT_TRUE(named);
  {
    // The last argument holds one path per step, in step order. This one names the other
    // repository's file while the step resolves the sandbox's, so it is stopped before anything is
    // written and the entry has no inverse.
    const auto run =
        hand().execute(plan, std::nullopt, gate, ledger, nullptr, running, true, std::nullopt,
                       std::nullopt, std::nullopt, {(other.repo() / ".git" / "config").string()});
    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(ledger.all().back().outcomeReason, ExecutorHand::notNamedRepository);
    EXPECT_FALSE(ledger.all().back().inverse);
    EXPECT_EQ(sandbox.email(), "old@example.com");
  }
  {
    // The first --get is the snapshot. The file resolved before it equals the named one, so that
    // check passes; the .git then changes, and the lookup right before the write gives another
    // path. The reason is therefore movedRepository, not notNamedRepository.
    ExecutorHand racing(
        std::make_unique<RepointingShell>("--get", [&] { repoint(sandbox, other); }),
        std::make_unique<FixedDial>(TrustDialLevel::assist));
    const auto run = racing.execute(plan, std::nullopt, gate, ledger, nullptr, running, true,
                                    std::nullopt, std::nullopt, std::nullopt, {named});
    EXPECT_EQ(run.failed, 1);
    EXPECT_EQ(ledger.all().back().outcomeReason, ExecutorHand::movedRepository);
    EXPECT_EQ(other.email(), "victim@example.com");
    // Must come before the check below, since reading the sandbox's email goes through its .git,
    // which still leads to the other repository.
    pointBack(sandbox);
    EXPECT_EQ(sandbox.email(), "old@example.com");
  }
  // The same plan and the same named file succeed once the folder is steady, so the two failures
  // above came from the mismatches and not from the plan.
  const auto run = hand().execute(plan, std::nullopt, gate, ledger, nullptr, running, true,
                                  std::nullopt, std::nullopt, std::nullopt, {named});
  EXPECT_EQ(run.done, 1);
  EXPECT_EQ(sandbox.email(), "new@example.com");
}

// Trimming in the snapshot, the restore or the read-back would lose part of these values. The
// empty string also has to stay apart from an absent key.
TEST_F(ExecutorFixture, UndoRestoresTheExactValueBefore) {
  for (const std::string prior :
       {std::string("  old@example.com "), std::string(""), std::string("\told@example.com")}) {
    sandbox.setEmail(prior);
    auto executor = hand();
    const auto run = executor.execute(sandbox.identityPlan("new@example.com"), std::nullopt, gate,
                                      ledger, nullptr, running, true, std::nullopt);
    ASSERT_EQ(run.done, 1) << "[" << prior << "]";
    EXPECT_EQ(sandbox.email(), "new@example.com");
    const auto entry = ledger.entry(run.ledgerIDs.at(0));
    EXPECT_EQ(entry->snapshot->priorConfigValue, prior);
    EXPECT_TRUE(executor.undo(*entry, ledger)) << "[" << prior << "]";
    EXPECT_EQ(sandbox.email(), prior) << "[" << prior << "]";
    // An empty prior value ends the text right after the equals sign, while an unset key is
    // written as "(unset)", so the ledger keeps the two apart.
    EXPECT_EQ(ledger.all().back().outcomeReason, "restored user.email=" + prior);
  }
}

// A command that exited 0 changed the key, whatever its read-back says: the change keeps
// its undo.
TEST_F(ExecutorFixture, AStepWhoseReadBackDisagreesKeepsItsUndo) {
  sandbox.setEmail("old@example.com");
  auto plan = sandbox.identityPlan("new@example.com");
  plan.steps[0].verifyExpect = "someone-else@example.com";
  auto executor = hand();
  const auto run =
      executor.execute(plan, std::nullopt, gate, ledger, nullptr, running, true, std::nullopt);
  EXPECT_EQ(run.failed, 1);
  EXPECT_EQ(sandbox.email(), "new@example.com");
  const auto entry = ledger.entry(run.ledgerIDs.at(0));
  EXPECT_EQ(entry->outcome, Entry::Outcome::failed);
  ASSERT_TRUE(entry->inverse);
  // The entry is reversed although its outcome is failed. Skipping it on account of the outcome
  // would leave the new address in place.
  EXPECT_EQ(executor.undoAll(run.sessionID, ledger), (ExecutorUndoAll{1, std::nullopt}));
  EXPECT_EQ(sandbox.email(), "old@example.com");
}

// A prior value the undo command could not carry safely is never overwritten.
TEST_F(ExecutorFixture, APriorValueUndoCannotCarryLeavesTheKeyAlone) {
  // Restoring this value would place it as a word in a git config command, where git reads a
  // leading "--file=" as an option and would write to another file. The step gives up before its
  // write, while the old value is still there.
  sandbox.setEmail("--file=/tmp/x");
  const auto run = hand().execute(sandbox.identityPlan("new@example.com"), std::nullopt, gate,
                                  ledger, nullptr, running, true, std::nullopt);
  EXPECT_EQ(run.failed, 1);
  EXPECT_EQ(sandbox.email(), "--file=/tmp/x");
  EXPECT_EQ(ledger.all().back().outcomeReason, "the value before cannot be restored safely");
}

// A value git would not hand back as written is refused before the write, with its receipt
// kept; a key git cannot write back as it was (bare, or not text) is never overwritten.
TEST_F(ExecutorFixture, AValueGitCannotKeepExactlyIsNeverWritten) {
  // `prior` is raw text below a [user] header, so a case can start from forms that git's own
  // command would not write.
  struct Case {
    std::string name;
    std::string prior;  // the config file's [user] section body
    std::string value;
    std::string reason;
  };
  // The first three cases are stopped by the new value, the last two by the old one. In UTF-8 the
  // byte E9 opens a three-byte character and needs two continuation bytes; here "@", byte 40,
  // follows, so the text is not valid. A bare key has no equals sign, which differs from a key set
  // to an empty value.
  const std::vector<Case> cases = {
      {"a line break in the value", "\temail = old@example.com\n", "a@example.com\nb",
       "git cannot store this value exactly"},
      {"a carriage return in the value", "\temail = old@example.com\n", "a@example.com\r",
       "git cannot store this value exactly"},
      {"bytes that are not UTF-8", "\temail = old@example.com\n", "caf\xE9@example.com",
       "git cannot store this value exactly"},
      {"a bare key before", "\temail\n", "new@example.com",
       "the value before cannot be restored safely"},
      {"a value before that is not UTF-8", "\temail = caf\xE9@example.com\n", "new@example.com",
       "the value before cannot be restored safely"},
  };
  for (const auto& c : cases) {
    test::GitSandbox repo;
    const auto config = repo.repo() / ".git" / "config";
    // Appended to the file directly, after which its bytes are kept. Comparing bytes and not
    // values also catches a rewrite that would turn the bare key into an empty one.
    std::ofstream(config, std::ios::app) << "[user]\n" << c.prior;
    const auto before = readFile(config);
    ActionLedger caseLedger{repo.repo().parent_path() / "ledger.jsonl"};
    auto plan = repo.identityPlan(c.value);
    // With the confirm token too: a line break makes the step one only the token allows.
    const auto run = hand().execute(plan, std::nullopt, gate, caseLedger, nullptr, running, true,
                                    std::string(ActionGate::t3ConfirmToken));
    EXPECT_EQ(run.done, 0) << c.name;
    // Failed and not "needs you": the token got the step past the gate, and the check of the value
    // stopped it afterwards.
    EXPECT_EQ(run.failed, 1) << c.name;
    EXPECT_EQ(readFile(config), before) << c.name;
    const auto all = caseLedger.all();
    ASSERT_EQ(all.size(), 1u) << c.name << ": the receipt is kept";
    EXPECT_EQ(all[0].outcomeReason, c.reason) << c.name;
    EXPECT_FALSE(all[0].inverse) << c.name;
  }
}

// A git that never answers (its configuration includes a FIFO nobody writes) is ended at
// the runner's git bound, not the caller's minute.
TEST_F(ExecutorFixture, AGitThatHangsIsEndedAtTheGitBound) {
  // Opening a FIFO for reading waits until something opens it for writing. As nothing does, git
  // hangs while loading its configuration, before it can look up the key.
  const auto fifo = sandbox.repo().parent_path() / "never";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(sandbox.repo() / ".git" / "config", std::ios::app)
      << "[include]\n\tpath = " << fifo.string() << "\n";
  // The runner is given 60 seconds, yet the message must name gitTimeLimit, which shows that git
  // commands have a limit of their own. Exit code 124 is also what the timeout utility returns.
  const auto result =
      ProcessShellRunner(std::chrono::seconds(60))
          .run({"git", "-C", sandbox.path(), "config", "--get", "user.email"}, sandbox.path());
  EXPECT_EQ(result.exitCode, 124);
  EXPECT_EQ(result.stderr,
            "timed out after " + std::to_string(ProcessShellRunner::gitTimeLimit.count()) + " s");
}

TEST_F(ExecutorFixture, KillSwitchStopsBeforeAnyStep) {
  // Counts the questions: the first makes it 1 and answers "paused", the second makes it 2 and
  // answers "not paused". The loop must leave on the first answer and not ask again whether to go
  // on.
  int asked = 0;
  // Paused when asked, but the reason reads back absent: the loop must still end.
  KillSwitch flaky{[&] { return ++asked == 1; }, [] { return false; }};
  const auto flakyRun = hand().execute(sandbox.identityPlan("a@example.com"), std::nullopt, gate,
                                       ledger, &feed, flaky, true, std::nullopt);
  EXPECT_EQ(flakyRun.done, 0);
  // Without a reason the run is not reported as paused. With nothing done and nothing failed, the
  // closing phrase is the "needs you" one.
  EXPECT_FALSE(flakyRun.pausedReason);
  EXPECT_EQ(feed.history().back().phrase, "set this repo's git identity needs you");

  KillSwitch blinded{[] { return true; }, [] { return false; }};
  const auto run = hand().execute(sandbox.identityPlan("a@example.com"), std::nullopt, gate, ledger,
                                  &feed, blinded, true, std::nullopt);
  EXPECT_EQ(run.pausedReason, "hands paused");
  EXPECT_EQ(run.done, 0);
  // Covers both runs above, which share this ledger: a pause seen before the first step leaves no
  // entry at all, unlike a step held by the gate.
  EXPECT_TRUE(ledger.all().empty());
  EXPECT_FALSE(sandbox.email());
  EXPECT_EQ(feed.history().back().phrase, "paused set this repo's git identity");
  EXPECT_EQ(feed.history().back().reason, "hands paused \u2014 0 done, 1 not started");
}

// The four steps show what ends a run: a refused step is recorded and the next one still runs,
// while a failed step ends the run, so the fourth leaves no trace.
TEST_F(ExecutorFixture, RefusedThenAllowedAndFailingSteps) {
  auto plan = sandbox.identityPlan("b@example.com");
  auto noInverse = sandbox.identityStep("a@example.com");
  noInverse.inverse.reset();
  auto failing = sandbox.identityStep("c@example.com");
  failing.argv = {"git", "-C", "/no/such/repo", "config", "--local", "user.email", "c@example.com"};
  auto never = sandbox.identityStep("d@example.com");
  // The list is complete before it is assigned, so reading plan.steps[0] inside it still gives the
  // plan's first step.
  plan.steps = {noInverse, plan.steps[0], failing, never};
  // Starts the lane at two successes, which makes the reset visible: the finished step adds one,
  // and the failure then brings the count to 0.
  gate = ActionGate({{ActionLane::executor(), {2}}});
  const auto run =
      hand().execute(plan, std::nullopt, gate, ledger, &feed, running, true, std::nullopt);
  EXPECT_EQ(run.needsYou, 1);
  EXPECT_EQ(run.done, 1);
  EXPECT_EQ(run.failed, 1);
  EXPECT_EQ(sandbox.email(), "b@example.com");
  const auto all = ledger.all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].outcomeReason, "irreversible action must be declared T3");
  EXPECT_EQ(all[2].outcome, Entry::Outcome::failed);
  EXPECT_EQ(all[2].outcomeReason, "exit 128");
  // git exited with 128 and changed nothing, so there is nothing to reverse. Compare the step that
  // exited 0 but failed its read-back, which keeps its inverse.
  EXPECT_FALSE(all[2].inverse);
  EXPECT_EQ(gate.graduation(ActionLane::executor()).successes, 0) << "a failure resets trust";
  EXPECT_EQ(feed.history().back().phrase, "couldn't finish set this repo's git identity");
}

// The plan declares a git config inverse for a touch command. No inverse is recorded, since
// restoring user.email would not remove the file, and the step needs the token.
TEST_F(ExecutorFixture, T3StepsNeedTheTokenAndKeepNoInverse) {
  auto plan = sandbox.identityPlan("x");
  plan.steps = {{{"touch", "made-by-step"},
                 sandbox.path(),
                 "touch a file",
                 std::nullopt,
                 std::nullopt,
                 std::nullopt,
                 PlannedShellStep::InverseSpec::restoreGitConfig("user.email")}};
  const auto refused =
      hand().execute(plan, std::nullopt, gate, ledger, nullptr, running, true, std::nullopt);
  EXPECT_EQ(refused.needsYou, 1);
  EXPECT_FALSE(std::filesystem::exists(sandbox.repo() / "made-by-step"));
  // Approval is false here, so the token alone lets the step run. The entry accordingly records
  // the token as used and the step as not confirmed.
  const auto run = hand().execute(plan, std::nullopt, gate, ledger, nullptr, running, false,
                                  std::string(ActionGate::t3ConfirmToken));
  EXPECT_EQ(run.done, 1);
  EXPECT_TRUE(std::filesystem::exists(sandbox.repo() / "made-by-step"));
  const auto entry = ledger.entry(run.ledgerIDs.at(0));
  EXPECT_EQ(entry->tier, 3);
  EXPECT_FALSE(entry->inverse);
  EXPECT_TRUE(entry->user.t3TokenUsed) << "the record says the token was presented";
  EXPECT_FALSE(entry->user.confirmed);
}

// Three earlier successes and the actReversible level together replace the click: approval is
// false and there is no token, yet the step runs.
TEST_F(ExecutorFixture, AHighDialOnAGraduatedLaneAutoConfirms) {
  gate = ActionGate({{ActionLane::executor(), {3}}});
  const auto run = hand(TrustDialLevel::actReversible)
                       .execute(sandbox.identityPlan("auto@example.com"), std::nullopt, gate,
                                ledger, nullptr, running, false, std::nullopt);
  EXPECT_EQ(run.done, 1);
  // Recorded as confirmed although nobody clicked in this run; the dial level stored beside it, 2,
  // tells how it came about.
  EXPECT_TRUE(ledger.entry(run.ledgerIDs[0])->user.confirmed);
  EXPECT_EQ(ledger.entry(run.ledgerIDs[0])->user.dialLevel, 2);
}

// With no step to run, nothing counts as done, and allSucceeded() requires at least one done step,
// so an empty plan is not a success. The feed still gets its opening and closing lines.
TEST_F(ExecutorFixture, AnEmptyPlanRecordsNothing) {
  auto plan = sandbox.identityPlan("x");
  plan.steps.clear();
  const auto run = hand().execute(plan, std::nullopt, gate, ledger, &feed, running, true,
                                  std::nullopt, "my-id", "S-given");
  // A session id passed in is used unchanged, which lets a caller gather several runs in one
  // session.
  EXPECT_EQ(run, (ExecutorRun{"S-given", {}, 0, 0, 0, std::nullopt}));
  EXPECT_FALSE(run.allSucceeded());
  EXPECT_TRUE(ledger.all().empty());
  ASSERT_EQ(feed.history().size(), 2u);
  EXPECT_EQ(feed.history()[0].step, (HandActivityStep{0, 0}));
  EXPECT_EQ(feed.history()[1].id, "my-id");
  EXPECT_EQ(feed.history()[1].reason, "a step needs your confirmation");
}

// One real, reversible entry is copied and its inverse altered in one respect per case. undo() has
// to judge the entry it is handed, since a ledger line can be edited by hand.
TEST_F(ExecutorFixture, UndoRefusesEntriesItCannotOrMustNotReverse) {
  sandbox.setEmail("old@example.com");
  auto executor = hand();
  const auto run = executor.execute(sandbox.identityPlan("new@example.com"), std::nullopt, gate,
                                    ledger, nullptr, running, true, std::nullopt);
  const Entry done = *ledger.entry(run.ledgerIDs[0]);
  struct Case {
    std::string name;
    std::function<void(Entry&)> change;
  };
  const std::vector<Case> cases = {
      {"no inverse", [](Entry& e) { e.inverse.reset(); }},
      {"no argv", [](Entry& e) { e.inverse->argv.reset(); }},
      {"no cwd", [](Entry& e) { e.inverse->cwd.reset(); }},
      {"hand-edited argv",
       [](Entry& e) {
         e.inverse->argv = std::vector<std::string>{"touch", "/tmp/pwned"};
       }},
      {"another key",
       [&](Entry& e) {
         // Shaped exactly like a genuine restore apart from the key, so checking that the command
         // is a local git config write would not be enough.
         e.inverse->argv = std::vector<std::string>{
             "git", "-C", sandbox.path(), "config", "--local", "core.pager", "old@example.com"};
       }},
      {"another folder", [](Entry& e) { e.inverse->cwd = "/"; }},
      {"another kind", [](Entry& e) { e.inverse->kind = Entry::Inverse::Kind::custom; }},
  };
  for (const auto& c : cases) {
    Entry edited = done;
    edited.id = "EDITED-" + c.name;
    c.change(edited);
    EXPECT_FALSE(executor.undo(edited, ledger)) << c.name;
    // The refusal comes before anything runs, so not even a failed undo is recorded: the one entry
    // is that of the run.
    EXPECT_EQ(ledger.all().size(), 1u) << c.name << ": nothing appended";
  }
  EXPECT_EQ(sandbox.email(), "new@example.com");
}

// The value goes from first to second to third, so the two done entries hold first and second as
// prior values. Undone newest first, it returns to second and then to first; the other order would
// end at second.
TEST_F(ExecutorFixture, UndoAllReversesOnlyDoneStepsNewestFirst) {
  sandbox.setEmail("first@example.com");
  auto executor = hand();
  auto plan = sandbox.identityPlan("second@example.com");
  auto refusedStep = sandbox.identityStep("z@example.com");
  refusedStep.inverse.reset();
  auto failing = sandbox.identityStep("c@example.com");
  // Index 2 is the folder after -C. The step's snapshot still reads the sandbox, so it is the
  // write that fails.
  failing.argv[2] = "/no/such/repo";
  plan.steps = {plan.steps[0], sandbox.identityStep("third@example.com"), refusedStep, failing};
  const auto run =
      executor.execute(plan, std::nullopt, gate, ledger, nullptr, running, true, std::nullopt);
  EXPECT_EQ(run.done, 2);
  EXPECT_EQ(sandbox.email(), "third@example.com");

  // Newest first: the last restore is the oldest step's, back to the first address.
  EXPECT_EQ(executor.undoAll(run.sessionID, ledger), (ExecutorUndoAll{2, std::nullopt}));
  EXPECT_EQ(sandbox.email(), "first@example.com");
  // Both entries are already reversed, so a second walk counts none and reports no failure.
  EXPECT_EQ(executor.undoAll(run.sessionID, ledger), (ExecutorUndoAll{0, std::nullopt}));
}

TEST_F(ExecutorFixture, UndoAllReportsTheNewestFailingEntry) {
  sandbox.setEmail("first@example.com");
  auto executor = hand();
  auto plan = sandbox.identityPlan("second@example.com");
  plan.steps.push_back(sandbox.identityStep("third@example.com"));
  const auto run =
      executor.execute(plan, std::nullopt, gate, ledger, nullptr, running, true, std::nullopt);
  ASSERT_EQ(run.done, 2);
  // git cannot take its config lock: the newest restore exits non-zero.
  const auto lockDir = sandbox.repo() / ".git" / "config.lock";
  // git creates config.lock to claim the file before changing it, and a folder of that name blocks
  // this. Reading still works, so the restore itself is what fails.
  std::filesystem::create_directory(lockDir);
  const auto result = executor.undoAll(run.sessionID, ledger);
  // The walk stops at the newest entry without trying the older one, since restoring that out of
  // order would leave the key at a value the session had not reached that way.
  EXPECT_EQ(result.undone, 0);
  EXPECT_EQ(result.failedAt, run.ledgerIDs[1]);
  const auto last = ledger.all().back();
  // An attempted restore is recorded even when it fails, linked to its entry through undoOf. Its
  // failed outcome keeps it from counting as a reversal, so the next walk undoes both entries.
  EXPECT_EQ(last.undoOf, run.ledgerIDs[1]);
  EXPECT_EQ(last.outcome, Entry::Outcome::failed);
  EXPECT_TRUE(text::startsWith(*last.outcomeReason, "exit "));
  std::filesystem::remove(lockDir);
  EXPECT_TRUE(ledger.entry(run.ledgerIDs[1])->isUndoable()) << "a failed undo leaves it reversible";
  EXPECT_EQ(executor.undoAll(run.sessionID, ledger), (ExecutorUndoAll{2, std::nullopt}));
  EXPECT_EQ(sandbox.email(), "first@example.com");
}

// Goes through the Hand interface with an approval built by hand, so neither gate nor ledger takes
// part and write() has to check the script's shape itself.
TEST_F(ExecutorFixture, WriteRunsOneNonDryShellStep) {
  auto executor = hand();
  const GateApproval approval{ActionLane::executor(), ActionTier::t2};
  const auto step = sandbox.identityStep("w@example.com");
  // Takes a genuine script from the executor and swaps its steps, so the scripts differ from a
  // valid one in their steps alone.
  auto scriptFor = [&](std::vector<ActionStep> steps) {
    ActionScript s = executor.script(step, std::nullopt, "write");
    s.steps = std::move(steps);
    return s;
  };
  const std::string refusal = "executor.write: expects a single non-dry runShell step";
  const ActionStep::RunShell real{step.argv, step.cwd, false};
  ActionStep::RunShell dry = real;
  dry.dryRun = true;
  // No step, a dry step, a step that is not a shell command, and two steps. All four are blocked
  // and not failed, meaning that nothing was started.
  for (const auto& steps :
       std::vector<std::vector<ActionStep>>{{}, {dry}, {ActionStep::InsertText{1}}, {real, real}}) {
    EXPECT_EQ(executor.run(scriptFor(steps), approval), HandOutcome::blocked(refusal));
  }
  EXPECT_EQ(executor.run(scriptFor({real}), approval), HandOutcome::done());
  EXPECT_EQ(sandbox.email(), "w@example.com");
  ActionStep::RunShell broken = real;
  broken.argv[2] = "/no/such/repo";
  // The command ran and git could not enter the folder, so the outcome is failed and carries the
  // exit code.
  EXPECT_EQ(executor.run(scriptFor({broken}), approval), HandOutcome::failed("write: exit 128"));
  const auto preview = executor.preview(executor.script(step, "acme", "Set it"));
  EXPECT_EQ(preview, (HandPreview{"Set it", sandbox.path(), ActionTier::t2, true}));
}

// Runs the built-in self-check with the temporary folder redirected, so anything it leaves behind
// can be seen at the end. The variable is declared after the folder and thus restored before the
// folder is removed.
TEST(ExecutorSelftest, EveryCheckHoldsAndTheSandboxLoopRunsOnRealGit) {
  test::TempDir temp;
  test::ScopedEnv privateTemp("TMPDIR", temp.path().string());
  std::vector<std::string> descriptions;
  runExecutorSelftest([&](const std::string& description, bool passed) {
    descriptions.push_back(description);
    EXPECT_TRUE(passed) << description;
  });
  const auto sandbox =
      std::count_if(descriptions.begin(), descriptions.end(),
                    [](const std::string& d) { return d.starts_with("sandbox: "); });
  // An exact count, because a sandbox part that was skipped would report no failed check. Adding
  // or removing a "sandbox: " check means changing this number.
  EXPECT_EQ(sandbox, 11) << text::join(descriptions, "\n");
  EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "every sandbox folder is removed";
}

}  // namespace
}  // namespace lumo
