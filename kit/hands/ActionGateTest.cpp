/*
 * Pins down how ActionGate rates steps, decides on scripts and keeps trust per lane. The
 * step-floor tests feed command lines and step lists to `stepFloor` and compare tiers, with
 * RunbookSafety supplying the git parsing and the list of destructive subcommands. The decision
 * table then runs scripts through `authorize` on a fresh and a graduated gate, varying click and
 * token. The last test follows one gate through a sequence of `record` calls, where each expected
 * count depends on the calls before it.
 */
#include "kit/hands/ActionGate.hpp"

#include <gtest/gtest.h>

#include "kit/base/Text.hpp"
#include "kit/hands/RunbookSafety.hpp"

namespace lumo {
namespace {

using S = ActionStep;
// Held as a std::string so that a case can append a space to it and expect a refusal.
const std::string kToken = ActionGate::t3ConfirmToken;

// The defaults, reversible and the insert lane, are what most rows rely on; the summary `Do it`
// also appears in the messages the decision table expects. The values are given by position in
// ActionScript's member order.
ActionScript script(ActionTier tier, std::vector<ActionStep> steps, bool reversible = true,
                    ActionLane lane = ActionLane::insert()) {
  return {lane, tier, "Do it", {}, std::move(steps), reversible, std::nullopt};
}

// `dryRun` defaults to false, so a row that leaves it out rates the command as one that would
// really run.
ActionStep shell(std::vector<std::string> argv, bool dryRun = false) {
  return S::RunShell{std::move(argv), "/repo", dryRun};
}

TEST(ActionGateStepFloor, RatesStepsAndCommandLines) {
  struct Case {
    std::string name;
    std::vector<ActionStep> steps;
    ActionTier tier;
  };
  // A list takes its highest step: draft t0, insert t1 and cell t2 give t2, wherever the cell
  // stands. Among the command lines, the dry run is t0 even for `rm -rf /`, and the
  // repository-local identity setting is t2. The others are t3, including a harmless `echo` and an
  // empty argv, because a command has to be recognised to rate lower.
  const std::vector<Case> cases = {
      {"empty list", {}, ActionTier::t0},
      {"draft, cell, insert",
       {S::ProduceDraft{1}, S::SetCell{1, 1, "v"}, S::InsertText{1}},
       ActionTier::t2},
      {"irreversible", {S::Irreversible{"send"}}, ActionTier::t3},
      {"dry run of rm", {shell({"rm", "-rf", "/"}, true)}, ActionTier::t0},
      {"empty argv", {shell({})}, ActionTier::t3},
      {"rm", {shell({"rm", "-rf", "build"})}, ActionTier::t3},
      {"/bin/rm", {shell({"/bin/rm", "x"})}, ActionTier::t3},
      {"echo", {shell({"echo", "hi"})}, ActionTier::t3},
      {"git push", {shell({"git", "push", "--force"})}, ActionTier::t3},
      {"git --no-pager reset", {shell({"git", "--no-pager", "reset"})}, ActionTier::t3},
      {"git -C x push", {shell({"git", "-C", "x", "push"})}, ActionTier::t3},
      {"git --git-dir /x clean",
       {shell({"git", "--git-dir", "/x", "clean", "-fdx"})},
       ActionTier::t3},
      {"git --work-tree /t reset",
       {shell({"git", "--work-tree", "/t", "reset", "--hard"})},
       ActionTier::t3},
      {"git status", {shell({"git", "status"})}, ActionTier::t3},
      {"git alone", {shell({"git"})}, ActionTier::t3},
      {"/usr/bin/git status", {shell({"/usr/bin/git", "status"})}, ActionTier::t3},
      {"git config",
       {shell({"git", "-C", "repo-path", "config", "--local", "user.email", "a@b.co"})},
       ActionTier::t2},
      {"git -c pager log", {shell({"git", "-c", "core.pager=cat", "log"})}, ActionTier::t3},
      {"Git (case)", {shell({"Git", "status"})}, ActionTier::t3},
      {"tilde path", {shell({"git", "-C", "~/repo", "status"})}, ActionTier::t3},
      {"pipe", {shell({"git", "log", "|"})}, ActionTier::t3},
      {"command substitution", {shell({"git", "log", "$(id)"})}, ActionTier::t3},
      {"backtick", {shell({"git", "log", "`id`"})}, ActionTier::t3},
      {"line feed", {shell({"git", "log", "a\nb"})}, ActionTier::t3},
      {"carriage return", {shell({"git", "log", "a\rb"})}, ActionTier::t3},
  };
  // The case name is streamed into the failure message, since two differing tiers alone would not
  // tell which row broke.
  for (const auto& c : cases) EXPECT_EQ(ActionGate::stepFloor(c.steps), c.tier) << c.name;
}

// Only the git lines the runbooks plan rate t2; everything else waits for the token.
TEST(ActionGateStepFloor, GitIsAnAllowlist) {
  struct Case {
    std::vector<std::string> argv;
    ActionTier tier;
  };
  // One path shared by the rows, so that what differs between two of them is the part after `-C`.
  const std::string r = "/home/me/site";
  // The t2 rows share one narrow shape: at most one `-C` with a path, `config --local`, then
  // `user.email` or `user.name`, either with a value or after `--get` or `--unset`. Small
  // departures lift the line to t3: one word too many, another key, `--unset-all`, `--worktree`,
  // or no `--local` at all. A value starting with a dash, such as `-x`, is t3 too, while an empty
  // value stays t2. Widening the accepted shape means adding rows on both sides of the new edge.
  const std::vector<Case> cases = {
      {{"git", "-C", r, "config", "--local", "user.email", "a@b.co"}, ActionTier::t2},
      {{"git", "-C", r, "config", "--local", "user.name", "Ana Ruiz"}, ActionTier::t2},
      {{"git", "-C", r, "config", "--local", "--get", "user.email"}, ActionTier::t2},
      {{"git", "-C", r, "config", "--local", "--unset", "user.name"}, ActionTier::t2},
      {{"git", "config", "--local", "--unset", "user.email"}, ActionTier::t2},
      // Read-only in name, yet they run what the repository names (its fsmonitor, hooks,
      // clean filters, signature checker): no runbook plans them.
      {{"git", "-C", r, "status", "--porcelain"}, ActionTier::t3},
      {{"git", "-C", r, "log", "--oneline", "-n", "5", "HEAD"}, ActionTier::t3},
      {{"git", "-C", r, "log", "-3", "--format=%H", "--", "--output=x"}, ActionTier::t3},
      {{"git", "-C", r, "rev-parse", "--show-toplevel"}, ActionTier::t3},
      {{"git", "-C", r, "config", "--local", "user.email", "-x"}, ActionTier::t3},
      {{"git", "-C", r, "config", "--local", "user.email", ""}, ActionTier::t2},
      {{"git", "-C", r, "config", "--local", "user.email", "a@b.co", "x"}, ActionTier::t3},
      {{"git", "-C", r, "config", "--local", "core.editor", "vi"}, ActionTier::t3},
      {{"git", "-C", r, "config", "--local", "--get", "core.editor"}, ActionTier::t3},
      {{"git", "-C", r, "config", "--local", "--unset-all", "user.email"}, ActionTier::t3},
      {{"git", "-C", r, "config", "user.email", "a@b.co"}, ActionTier::t3},
      {{"git", "-C", r, "config", "--worktree", "user.email", "a@b.co"}, ActionTier::t3},
      {{"git", "-C", r, "-C", r, "status"}, ActionTier::t3},
      {{"git", "-C", "--git-dir=/x", "status"}, ActionTier::t3},
      {{"git", "-C", r}, ActionTier::t3},
      {{"git", "-C", r, "status", "--output=/tmp/x"}, ActionTier::t3},
      {{"git", "-C", r, "log", "-o", "/tmp/x"}, ActionTier::t3},
      {{"git", "-C", r, "log", "--ext-diff", "-p"}, ActionTier::t3},
      {{"git", "-C", r, "log", "-n", "x"}, ActionTier::t3},
      {{"git", "-C", r, "rev-parse", "--git-dir"}, ActionTier::t3},
      {{"git", "-C", r, "commit", "-m", "x"}, ActionTier::t3},
      {{"git", "-C", r, "add", "."}, ActionTier::t3},
      {{"git", "--no-pager", "status"}, ActionTier::t3},
      {{"git", "--namespace=x", "status"}, ActionTier::t3},
      {{"./git", "status"}, ActionTier::t3},
      {{"bin/git", "status"}, ActionTier::t3},
      {{"git ", "status"}, ActionTier::t3},
      {{"g\u0456t", "status"}, ActionTier::t3},
      {{"\uFF47it", "status"}, ActionTier::t3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActionGate::stepFloor(shell(c.argv)), c.tier) << text::join(c.argv, " ");
  }
  // Walks the shared list behind a well-formed `-C` prefix, so a subcommand added there is covered
  // without a new row here.
  for (const auto& sub : RunbookSafety::destructiveGitSubcommands()) {
    EXPECT_EQ(ActionGate::stepFloor(shell({"git", "-C", r, sub})), ActionTier::t3) << sub;
  }
}

TEST(ActionGateStepFloor, GitSubcommandSkipsOptionValues) {
  using V = std::vector<std::string>;
  // Options that take a value must consume the next word as well: `/r` belongs to `-C` and `a=b`
  // to `-c`, which leaves `push`. Skipping only the dashed words would report `/r`.
  EXPECT_EQ(RunbookSafety::gitSubcommand(V{"git", "-C", "/r", "-c", "a=b", "push"}), "push");
  EXPECT_EQ(RunbookSafety::gitSubcommand(V{"git", "--namespace", "ns", "gc"}), "gc");
  // Joined by `=`, the value is part of the option's own word, so just that word is skipped and
  // `status` is not swallowed.
  EXPECT_EQ(RunbookSafety::gitSubcommand(V{"git", "--git-dir=/r/.git", "status"}), "status");
  EXPECT_FALSE(RunbookSafety::gitSubcommand(V{"git"}).has_value());
  // `/r` is the value of `-C` and nothing follows it, so there is no subcommand to report.
  EXPECT_FALSE(RunbookSafety::gitSubcommand(V{"git", "-C", "/r"}).has_value());
  // Exact sizes: an entry added to or dropped from one of these lists fails here until its number
  // is changed too.
  EXPECT_EQ(RunbookSafety::destructivePrograms().size(), 64u);
  EXPECT_EQ(RunbookSafety::destructiveGitSubcommands().size(), 17u);
  EXPECT_EQ(RunbookSafety::shellMetacharacters().size(), 19u);
}

TEST(ActionGateAuthorize, DecisionTable) {
  ActionGate fresh;
  // Seeded with exactly three successes, the lowest graduating count, and for the insert lane
  // only, which is the lane `script` uses by default.
  ActionGate graduated({{ActionLane::insert(), {3}}});
  // The quoted words are the summary that `script` sets, so the two have to change together.
  const auto confirm = GateDecision{
      GateDecision::NeedsConfirm{"\u201CDo it\u201D \u2014 confirm once (lane not yet graduated)"}};
  const auto token = GateDecision{
      GateDecision::NeedsToken{"T3 action \u201CDo it\u201D requires the explicit confirm token"}};
  const auto denied = GateDecision{GateDecision::Denied{"irreversible action must be declared T3"}};
  // Takes the tier the approval should carry, which can differ from the declared one: the clicked
  // setCell declares t0 and expects t2.
  auto ok = [](ActionTier t) {
    return GateDecision{GateDecision::AutoProceed{{ActionLane::insert(), t}}};
  };
  struct Case {
    std::string name;
    // A reference, so the gates must outlive the table. Nothing is recorded while the rows run, so
    // their order does not matter.
    const ActionGate& gate;
    ActionScript script;
    bool clicked;
    std::optional<std::string> token;
    GateDecision expected;
  };
  // With no steps the floor is t0, so the t3 in these rows comes from the declaration alone.
  const auto t3 = script(ActionTier::t3, {});
  // An irreversible step under a low tier is asked for the token, because the script still claims
  // to be reversible; a script that admits it is not reversible is denied below t3, even when
  // clicked on a graduated lane. Declared t3, that same flag is no obstacle once the token
  // matches. Below t3 a click or a graduated lane is enough, and the last row shows that the token
  // replaces neither.
  const std::vector<Case> cases = {
      {"t3 no token", graduated, t3, true, std::nullopt, token},
      {"t3 wrong token", fresh, t3, true, "nope", token},
      {"t3 empty token", fresh, t3, false, "", token},
      {"t3 lower-case token", fresh, t3, false, "zebu-w7-pledged-sigil", token},
      {"t3 trailing space", fresh, t3, false, kToken + " ", token},
      {"t3 exact token", fresh, t3, false, kToken, ok(ActionTier::t3)},
      {"irreversible step declared t0", graduated, script(ActionTier::t0, {S::Irreversible{"x"}}),
       true, std::nullopt, token},
      {"irreversible step with token", fresh, script(ActionTier::t1, {S::Irreversible{"x"}}), false,
       kToken, ok(ActionTier::t3)},
      {"not reversible below t3", graduated, script(ActionTier::t2, {S::SetCell{}}, false), true,
       std::nullopt, denied},
      {"not reversible declared t3", fresh, script(ActionTier::t3, {}, false), true, kToken,
       ok(ActionTier::t3)},
      {"t0 runs at once", fresh, script(ActionTier::t0, {S::ProduceDraft{3}}), false, std::nullopt,
       ok(ActionTier::t0)},
      {"t1 fresh lane", fresh, script(ActionTier::t1, {S::InsertText{3}}), false, std::nullopt,
       confirm},
      {"t1 clicked", fresh, script(ActionTier::t1, {S::InsertText{3}}), true, std::nullopt,
       ok(ActionTier::t1)},
      {"under-declared setCell clicked", fresh, script(ActionTier::t0, {S::SetCell{}}), true,
       std::nullopt, ok(ActionTier::t2)},
      {"under-declared setCell unclicked", fresh, script(ActionTier::t0, {S::SetCell{}}), false,
       std::nullopt, confirm},
      {"t2 on graduated lane", graduated, script(ActionTier::t2, {S::DeleteRow{}}), false,
       std::nullopt, ok(ActionTier::t2)},
      {"token plays no part below t3", fresh, script(ActionTier::t1, {S::InsertText{1}}), false,
       kToken, confirm},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.gate.authorize(c.script, c.clicked, c.token), c.expected) << c.name;
}

TEST(ActionGateRecord, EarnsAndLosesTrustPerLane) {
  ActionGate gate;
  const auto insert = ActionLane::insert();
  // `record` returns the lane's updated entry. Two successes leave the lane ungraduated and the
  // third tips it over.
  EXPECT_EQ(gate.record(HandOutcome::done(), ActionTier::t1, insert).successes, 1);
  EXPECT_EQ(gate.record(HandOutcome::done(), ActionTier::t1, insert).successes, 2);
  EXPECT_FALSE(gate.isGraduated(insert));
  EXPECT_EQ(gate.record(HandOutcome::done(), ActionTier::t1, insert).successes, 3);
  EXPECT_TRUE(gate.isGraduated(insert));
  // Neither click nor token is given, so the approval rests on the three successes just recorded.
  EXPECT_TRUE(
      gate.authorize(script(ActionTier::t1, {S::InsertText{1}}), false, std::nullopt).approval());
  // Trust stays with the lane that earned it.
  EXPECT_FALSE(gate.isGraduated(ActionLane::sheetWriter()));

  // t0 never counts; blocked and produced never raise.
  EXPECT_EQ(gate.record(HandOutcome::failed("x"), ActionTier::t0, insert).successes, 3);
  EXPECT_EQ(gate.record(HandOutcome::done(), ActionTier::t0, insert).successes, 3);
  // Blocked and produced leave the count as it is in both directions: 3 stays 3.
  EXPECT_EQ(gate.record(HandOutcome::blocked("x"), ActionTier::t2, insert).successes, 3);
  EXPECT_EQ(gate.record(HandOutcome::produced(4), ActionTier::t2, insert).successes, 3);
  // Counting goes on past the threshold while the gate lives, whereas a count read from the trust
  // file is capped at 3.
  EXPECT_EQ(gate.record(HandOutcome::done(), ActionTier::t2, insert).successes, 4);  // unbounded

  // One failure at t1 wipes the whole count, 4 to 0 and not 4 to 3, so the lane has to earn three
  // successes again. The failure at t0 above cost nothing.
  EXPECT_EQ(gate.record(HandOutcome::failed("x"), ActionTier::t1, insert).successes, 0);
  EXPECT_FALSE(gate.isGraduated(insert));

  // A blocked run on an unseen lane creates its entry at 0; at t0 it adds nothing.
  gate.record(HandOutcome::blocked("x"), ActionTier::t2, ActionLane{"new"});
  gate.record(HandOutcome::blocked("x"), ActionTier::t0, ActionLane{"other"});
  // The snapshot tells a lane at 0 from one with no entry; `isGraduated` could not, as neither has
  // earned trust.
  const auto lanes = gate.laneSnapshot();
  EXPECT_EQ(lanes.at(ActionLane{"new"}).successes, 0);
  EXPECT_FALSE(lanes.count(ActionLane{"other"}));
}

}  // namespace
}  // namespace lumo
