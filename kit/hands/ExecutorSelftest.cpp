/*
 * Exercises the action ledger and the executor hand against real files and real git repositories,
 * all in fresh folders under the system's temporary directory. runExecutorSelftest runs the ledger
 * suite first and then the sandbox loop, and each result goes through the caller's check callback
 * as a label and a pass flag. Within a suite the checks build on each other: later ones count
 * entries or read addresses that earlier steps left behind, so their order matters. The folders
 * are deleted at the end, after failures too.
 */
#include <filesystem>

#include "kit/base/Error.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/hands/ExecutorHand.hpp"
#include "kit/hands/ProcessShellRunner.hpp"
#include "kit/hands/RunbookLibrary.hpp"

namespace lumo {

namespace {

namespace fs = std::filesystem;
using Entry = ActionLedgerEntry;
using Check = std::function<void(const std::string&, bool)>;

// Builds a tier 2 step that differs from its siblings in summary, session, time and outcome alone.
// `at` is used both as the entry's time and in its snapshot. The inverse is just data here: the
// ledger suite stores it and never runs the git command.
Entry sampleStep(const std::string& summary, const std::string& session, TimePoint at,
                 Entry::Outcome outcome) {
  return Entry::now(
      "selftest", session, "executor", 2, "runbook.step", summary, std::nullopt,
      Entry::Target{std::nullopt, std::nullopt, std::nullopt, "/tmp", std::nullopt, std::nullopt},
      Entry::Snapshot{{}, {}, {}, {}, {}, {}, "old@example.com", formatIso(at)},
      Entry::Inverse{Entry::Inverse::Kind::restoreGitConfig,
                     std::vector<std::string>{"git", "-C", "/tmp", "config", "--local",
                                              "user.email", "old@example.com"},
                     "/tmp", "restore user.email to old@example.com"},
      outcome, std::nullopt, std::nullopt, Entry::User{true, false, 1}, std::nullopt, at);
}

// Runs on one ledger file from start to end, so the entry counts add up: two appends, then one
// undo, then one ancient entry make four before the prune.
void ledgerSuite(const fs::path& folder, const Check& check) {
  ActionLedger ledger(folder / "action-ledger.jsonl");
  const TimePoint now = std::chrono::system_clock::now();
  const std::string session = newUuid();
  // The newer entry is appended first on purpose: append order and time order then differ, and the
  // checks on all() and session() can't both pass by accident.
  const Entry later = sampleStep("later", session, now, Entry::Outcome::done);
  const Entry earlier =
      sampleStep("earlier", session, now - std::chrono::minutes(5), Entry::Outcome::done);
  ledger.append(later);
  ledger.append(earlier);
  const auto all = ledger.all();
  check("ledger: two appends read back in append order, intact",
        all.size() == 2 && all[0] == later && all[1] == earlier);
  const auto tape = ledger.session(session);
  check("ledger: a session reads in time order",
        tape.size() == 2 && tape[0].id == earlier.id && tape[1].id == later.id);
  check("ledger: a done entry with an inverse is undoable", later.isUndoable());

  // Undoing adds a new entry that points at the old one through undoOf; the checks below hold the
  // ledger to leaving the old entry as it was.
  const Entry undo = ledger.appendUndo(later, Entry::Outcome::undone,
                                       Entry::Verify{true, "restored"}, "restored", now);
  check("ledger: an undo entry names the reversed entry",
        undo.undoOf == later.id && undo.verb == "undo.runbook.step" && !undo.inverse &&
            undo.user.confirmed && !undo.user.t3TokenUsed);
  check("ledger: the reversed entry reads as undone", ledger.isUndone(later));
  check("ledger: the reversed entry itself is unchanged", ledger.entry(later.id) == later);
  check("ledger: an entry with no undo is not undone", !ledger.isUndone(earlier));

  // 40 days old against a limit of 30, while the other entries are minutes old at most, so exactly
  // one is dropped. Three remain: later, earlier and the undo.
  ledger.append(
      sampleStep("ancient", session, now - std::chrono::hours(24 * 40), Entry::Outcome::done));
  check("ledger: prune drops the one entry older than 30 days", ledger.prune(30, now) == 1);
  check("ledger: a second prune drops nothing", ledger.prune(30, now) == 0);
  check("ledger: the survivors remain", ledger.all().size() == 3);
}

// Wants both a clean exit and the expected words in the output, so some other program that answers
// to the name git is not enough.
bool gitAvailable(ShellRunner& shell) {
  const ShellResult version = shell.run({"git", "--version"}, "/");
  return version.ok() && version.stdout.find("git version") != std::string::npos;
}

// A throw-away repository beside its own ledger, removed with the run's folders.
struct SandboxRepo {
  // Declaration order matters: path and ledger are both initialized from folder, which must
  // therefore come first.
  fs::path folder;
  std::string path;
  ActionLedger ledger;
  SandboxRepo(const std::string& prefix, ShellRunner& shell)
      : folder(fs::temp_directory_path() / (prefix + newUuid())),
        path((folder / "repo").string()),
        ledger(folder / "action-ledger.jsonl") {
    // Creates the outer folder as well as the repository's. It has to come before git init, which
    // uses the repository folder as its working directory.
    fs::create_directories(folder / "repo");
    const ShellResult init = shell.run({"git", "init", "-q", path}, path);
    if (!init.ok()) throw Error("git init failed: " + init.stderr);
  }
};

// Reads the address straight from the repository, independent of what the hand reports. --local
// keeps a global identity on the machine out of the answer. An unset key makes git exit with an
// error, so it reads as nullopt, as any other failure does.
std::optional<std::string> localEmail(ShellRunner& shell, const std::string& repo) {
  const ShellResult r =
      shell.run({"git", "-C", repo, "config", "--local", "--get", "user.email"}, repo);
  if (!r.ok()) return std::nullopt;
  return text::trimWhitespace(r.stdout);
}

// The repository and the address reach the library only inside the description sentence, so its
// wording has to stay one that gitIdentity recognizes. A missing plan throws, which ends the
// sandbox loop with one failed check.
RunbookPlan identityPlan(const std::string& repo, const std::string& address) {
  ObligationSignals signals;
  signals.description = "Fix the git identity (user.email) of " + repo + " to " + address;
  auto plan = RunbookLibrary::gitIdentity(signals);
  if (!plan) throw Error("no git-identity plan for " + repo);
  return *plan;
}

// `folders` belongs to the caller and is filled as repositories are made, so those already listed
// can still be removed if a later step throws.
void sandboxLoop(std::vector<fs::path>& folders, const Check& check) {
  ProcessShellRunner probe;
  if (!gitAvailable(probe)) {
    // Reported as passed, so a machine without git does not fail the whole selftest.
    check("sandbox: git unavailable \u2014 full-loop test SKIPPED (not a failure)", true);
    return;
  }
  // The hand owns a runner of its own; `probe` stays separate for setting up repositories and
  // reading their state.
  ExecutorHand hand(std::make_unique<ProcessShellRunner>(), std::make_unique<StubTrustDial>());
  const KillSwitch running;
  const std::string oldAddress = "old@example.com";
  const std::string newAddress = "new@example.com";

  // A repository with an address: the dry run, a run without and with the click, undo.
  SandboxRepo one("lumo-sandbox-repo-", probe);
  folders.push_back(one.folder);
  probe.run({"git", "-C", one.path, "config", "--local", "user.email", oldAddress}, one.path);
  const RunbookPlan plan = identityPlan(one.path, newAddress);
  const ExecutorPreview preview = hand.dryRunPreview(plan);
  check("sandbox: the dry run shows one reversible t2 line setting the address",
        preview.lines.size() == 1 &&
            text::contains(preview.lines[0].commandDisplay,
                           "config --local user.email " + newAddress) &&
            preview.lines[0].tier == ActionTier::t2 && preview.lines[0].reversible);
  // The preview has to be checked before any execute call, while the old address is still the
  // expected one.
  check("sandbox: the dry run changes nothing", localEmail(probe, one.path) == oldAddress);

  // Shared by the next two runs, so the click is what separates the waiting run from the one that
  // acts.
  ActionGate gate;
  const ExecutorRun unclicked =
      hand.execute(plan, std::nullopt, gate, one.ledger, nullptr, running, false, std::nullopt);
  const auto waiting = one.ledger.all();
  // Waiting still leaves a trace: one blocked entry whose reason quotes the step's expected
  // effect.
  check("sandbox: without the click the step waits and nothing changes",
        unclicked.done == 0 && unclicked.needsYou == 1 && waiting.size() == 1 &&
            waiting[0].outcome == Entry::Outcome::blocked &&
            waiting[0].outcomeReason == "\u201C" + plan.steps[0].expectedEffect +
                                            "\u201D \u2014 confirm once (lane not yet graduated)" &&
            localEmail(probe, one.path) == oldAddress);

  const ExecutorRun clicked =
      hand.execute(plan, std::nullopt, gate, one.ledger, nullptr, running, true, std::nullopt);
  // Reads the entry back from the ledger by its id, so the checks see what was stored. With no id
  // it is nullopt, and the recording check fails instead of reading an empty list.
  const auto done =
      clicked.ledgerIDs.empty() ? std::nullopt : one.ledger.entry(clicked.ledgerIDs.front());
  check("sandbox: the clicked run sets the new address",
        clicked.done == 1 && clicked.failed == 0 && localEmail(probe, one.path) == newAddress);
  check("sandbox: the step is recorded with the inverse to the old address",
        done && done->verb == "runbook.step" && done->inverse &&
            done->inverse->note == "restore user.email to " + oldAddress && done->snapshot &&
            done->snapshot->priorConfigValue == oldAddress);
  if (done) {
    const bool undone = hand.undo(*done, one.ledger);
    const auto all = one.ledger.all();
    // Four things must hold together: the address is back, the last entry names the reversed one,
    // that entry is unchanged, and its outcome still says done.
    check("sandbox: undo restores the old address and records what it reversed",
          undone && localEmail(probe, one.path) == oldAddress && !all.empty() &&
              all.back().undoOf == done->id && one.ledger.entry(done->id) == done &&
              done->outcome == Entry::Outcome::done);
    // Taken before the second undo, so an extra entry would show as a difference.
    const std::size_t count = all.size();
    check("sandbox: undoing it again answers true and appends nothing",
          hand.undo(*done, one.ledger) && one.ledger.all().size() == count);
  }

  // A repository without a local address: the inverse unsets it again.
  SandboxRepo two("lumo-sandbox-repo2-", probe);
  folders.push_back(two.folder);
  // A new gate, so nothing recorded in the first repository's runs carries over.
  ActionGate second;
  const ExecutorRun fresh = hand.execute(identityPlan(two.path, newAddress), std::nullopt, second,
                                         two.ledger, nullptr, running, true, std::nullopt);
  const auto unsetEntry =
      fresh.ledgerIDs.empty() ? std::nullopt : two.ledger.entry(fresh.ledgerIDs.front());
  check("sandbox: with no address before, the inverse unsets the key",
        unsetEntry && unsetEntry->inverse && unsetEntry->inverse->argv &&
            text::contains(text::join(*unsetEntry->inverse->argv, " "), "--unset user.email") &&
            unsetEntry->inverse->note == "user.email was unset before");
  // The order inside this condition matters: undo must run before the address and the last ledger
  // entry are read.
  check("sandbox: undo leaves the key unset again",
        unsetEntry && hand.undo(*unsetEntry, two.ledger) && !localEmail(probe, two.path) &&
            two.ledger.all().back().outcomeReason == "restored user.email=(unset)");

  // The kill switch and the allowlist: nothing runs, nothing changes.
  SandboxRepo three("lumo-sandbox-repo3-", probe);
  folders.push_back(three.folder);
  probe.run({"git", "-C", three.path, "config", "--local", "user.email", oldAddress}, three.path);
  ActionGate third;
  // The first callable answers true, which is the state that gives "hands paused"; the click is
  // set too, so only the switch can be holding the step back.
  const KillSwitch paused{[] { return true; }, [] { return false; }};
  const ExecutorRun stopped =
      hand.execute(identityPlan(three.path, newAddress), std::nullopt, third, three.ledger, nullptr,
                   paused, true, std::nullopt);
  check("sandbox: a paused kill switch runs and records nothing",
        stopped.done == 0 && stopped.pausedReason == "hands paused" && three.ledger.all().empty() &&
            localEmail(probe, three.path) == oldAddress);
  RunbookPlan aliased = identityPlan(three.path, newAddress);
  // With -c alias.x=config, git treats x as config, so this line would set the address just as the
  // plain one does. It checks that a command is held for its form, even when its effect is
  // familiar and the user has clicked.
  aliased.steps[0].argv = {"git", "-C",      three.path,   "-c",      "alias.x=config",
                           "x",   "--local", "user.email", newAddress};
  const ExecutorRun held = hand.execute(aliased, std::nullopt, third, three.ledger, nullptr,
                                        running, true, std::nullopt);
  // The unchanged old address also relies on the paused run before it having done nothing.
  check("sandbox: a git line outside the allowlist waits for the token and changes nothing",
        hand.dryRunPreview(aliased).tier() == ActionTier::t3 && held.done == 0 &&
            held.needsYou == 1 && localEmail(probe, three.path) == oldAddress);
}

}  // namespace

// Each suite has its own try block, so an exception becomes one failed check and the other suite
// still runs.
void runExecutorSelftest(const std::function<void(const std::string&, bool)>& check) {
  const fs::path folder = fs::temp_directory_path() / ("lumo-exec-ledger-" + newUuid());
  std::error_code ec;
  fs::create_directories(folder, ec);
  try {
    ledgerSuite(folder, check);
  } catch (const std::exception& e) {
    check(std::string("ledger suite threw: ") + e.what(), false);
  }
  // Declared outside the try block so that the list survives an exception and the cleanup below
  // can use it.
  std::vector<fs::path> sandboxes;
  try {
    sandboxLoop(sandboxes, check);
  } catch (const std::exception& e) {
    check(std::string("sandbox loop threw: ") + e.what(), false);
  }
  // The error code overload keeps a folder that can't be removed from stopping the rest of the
  // cleanup.
  for (const auto& sandbox : sandboxes) fs::remove_all(sandbox, ec);
  fs::remove_all(folder, ec);
}

}  // namespace lumo
