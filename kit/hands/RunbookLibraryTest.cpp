/*
 * Checks the git identity runbook from obligation text to finished plan, and the rules that rate a
 * command line as destructive. The plan tests build their input through one fixture, which also
 * fixes HOME so that expanded paths are predictable. One test pins the whole plan, a table pins
 * when a plan appears and for which folder, and the rest exercise text extraction and the command
 * rating directly. The two halves meet where the planned command itself is rated and must come out
 * as not destructive.
 */
#include "kit/hands/RunbookLibrary.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/base/test/ScopedEnv.hpp"
#include "kit/hands/RunbookSafety.hpp"

namespace lumo {
namespace {

class RunbookLibraryTest : public ::testing::Test {
 protected:
  // With HOME fixed, "~/site" becomes "/home/ana/site" on whatever machine runs the tests.
  test::ScopedEnv home_{"HOME", "/home/ana"};

  // The default app name holds no address, so the fallback to the app finds one only when a case
  // passes its own.
  static ObligationSignals signals(std::string description, std::optional<std::string> title,
                                   std::optional<std::string> app = "Terminal") {
    ObligationSignals s;
    s.description = std::move(description);
    s.direction = "i_owe";
    s.citationApp = std::move(app);
    s.citationTitle = std::move(title);
    return s;
  }
};

TEST_F(RunbookLibraryTest, PlansTheGitIdentityOfTheCitedRepository) {
  const auto plan = RunbookLibrary::match(signals(
      "Point this repo's git identity at dev@acme.io permanently", "lumo — /home/ana/src/lumo"));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->templateID, "git-identity");
  EXPECT_EQ(plan->title, "Set this repo's git identity");
  EXPECT_EQ(plan->summary, "Point lumo git identity at dev@acme.io");
  EXPECT_EQ(plan->repoPath, "/home/ana/src/lumo");
  ASSERT_EQ(plan->steps.size(), 1u);
  const auto& step = plan->steps[0];
  // Snapshot and verification are expected to be this same query, which differs from the write by
  // "--get" and the missing value.
  const std::vector<std::string> get = {"git",     "-C",    "/home/ana/src/lumo", "config",
                                        "--local", "--get", "user.email"};
  EXPECT_EQ(step.argv, (std::vector<std::string>{"git", "-C", "/home/ana/src/lumo", "config",
                                                 "--local", "user.email", "dev@acme.io"}));
  EXPECT_EQ(step.cwd, "/home/ana/src/lumo");
  EXPECT_EQ(step.expectedEffect, "set git user.email to dev@acme.io");
  EXPECT_EQ(step.snapshotArgv, get);
  EXPECT_EQ(step.verifyArgv, get);
  EXPECT_EQ(step.verifyExpect, "dev@acme.io");
  EXPECT_TRUE(plan->reversible());
  // Ties the planner to the allowlist: changing the command on one side alone fails here.
  EXPECT_FALSE(RunbookSafety::isDestructive(step.argv));
}

TEST_F(RunbookLibraryTest, MatchesOnlyWhatItCanPlanSafely) {
  struct Case {
    std::string name;
    ObligationSignals signals;
    std::optional<std::string> repo;  // none: no plan
  };
  const std::vector<Case> cases = {
      {"no address", signals("fix the git identity for this repo", "lumo — /home/ana/src/lumo"),
       std::nullopt},
      {"no path", signals("set git identity to dev@acme.io", "Terminal"), std::nullopt},
      {"not about git", signals("email the invoice to ap@acme.io", "/home/ana/inv/notes.md"),
       std::nullopt},
      {"address only in the app name",
       signals("update the git config", "site — /home/ana/site", "dev@acme.io — Mail"),
       "/home/ana/site"},
      {"file in the repo names its folder",
       signals("git user.email should be dev@acme.io", "/home/ana/site/README.md"),
       "/home/ana/site"},
      {"sentence end", signals("git identity dev@acme.io in /home/ana/site.", std::nullopt),
       "/home/ana/site"},
      {"tilde", signals("git identity dev@acme.io in ~/site", std::nullopt), "/home/ana/site"},
      {"address read as an option", signals("git identity -oops@evil.io", "site — /home/ana/site"),
       std::nullopt},
      {"long title without a path",
       signals("git identity dev@acme.io", std::string(10000, '-') + "@x"), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto plan = RunbookLibrary::match(c.signals);
    // The folder is compared inside an optional, so a missing plan and a wrong folder both fail,
    // with the case name printed.
    EXPECT_EQ(plan ? std::optional(plan->repoPath) : std::nullopt, c.repo) << c.name;
  }
}

TEST_F(RunbookLibraryTest, FindsAddressesAndPaths) {
  EXPECT_EQ(RunbookLibrary::extractEmail(""), std::nullopt);
  EXPECT_EQ(RunbookLibrary::extractEmail("ask $(dev@acme.io) now"), "dev@acme.io");
  // The match starts at the first slash, so "https:" is left out and both slashes stay.
  EXPECT_EQ(RunbookLibrary::absolutePath("see https://example.com/a/b"), "//example.com/a/b");
  // The quote before the path is skipped and the space ends it.
  EXPECT_EQ(RunbookLibrary::absolutePath("open '/tmp/my dir'"), "/tmp/my");
  EXPECT_EQ(RunbookLibrary::absolutePath("no path here"), std::nullopt);
  ::unsetenv("HOME");
  // The home folder now depends on the account running the test, so only the leading slash can be
  // checked.
  const auto tilde = RunbookLibrary::absolutePath("~/site");
  ASSERT_TRUE(tilde);  // the account's home folder stands in for HOME
  EXPECT_TRUE(tilde->starts_with("/")) << *tilde;
}

TEST(RunbookSafetyDestructive, OnlyPlainGitIsSafe) {
  struct Case {
    std::vector<std::string> argv;
    bool destructive;
  };
  // The two config lines differ only in "--local", and that alone turns the rating. "ls" and "git
  // status" show that being absent from the list of destructive programs is not enough: a command
  // must be on the allowlist.
  const std::vector<Case> cases = {
      {{}, true},
      {{"rm", "x"}, true},
      {{"/usr/bin/rm", "x"}, true},
      {{"sudo", "ls"}, true},
      {{"curl", "x"}, true},
      {{"npm", "install"}, true},
      {{"ls"}, true},
      {{"git", "log", "a;b"}, true},
      {{"git", "log", "$(id)"}, true},
      {{"git", "log", "~"}, true},
      {{"git", "-C", "d", "-c", "k=v", "push"}, true},
      {{"git", "config", "--local", "user.email", "a@b.io"}, false},
      {{"git", "config", "user.email", "a@b.io"}, true},
      {{"git", "status"}, true},  // runs what the repository names (fsmonitor, hooks, filters)
      {{"/usr/bin/git", "status"}, true},
      {{"git"}, true},
      {{"git", "-C", "d"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunbookSafety::isDestructive(c.argv), c.destructive)
        << (c.argv.empty() ? "<empty>" : c.argv.front() + " …" + std::to_string(c.argv.size()));
  }
  EXPECT_EQ(RunbookSafety::gitSubcommand({"git"}), std::nullopt);
  // "-C" takes "d" as its value, so no word is left to be the subcommand.
  EXPECT_EQ(RunbookSafety::gitSubcommand({"git", "-C", "d"}), std::nullopt);
}

}  // namespace
}  // namespace lumo
