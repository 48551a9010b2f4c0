#include "kit/hands/ProcessShellRunner.hpp"

#include <gtest/gtest.h>

#include "kit/base/test/ScopedEnv.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/hands/KillSwitch.hpp"
#include "kit/hands/TrustDial.hpp"
#include "kit/model/Environment.hpp"

namespace lumo {
namespace {

using V = std::vector<std::string>;

TEST(ProcessShellRunner, RefusesWhatCannotStart) {
  ProcessShellRunner runner;
  EXPECT_EQ(runner.run({}, "/"), (ShellResult{127, "", "empty argv"}));
  EXPECT_EQ(runner.run({"true"}, "/no/such/folder"),
            (ShellResult{127, "", "spawn failed: No such file or directory"}));
  EXPECT_EQ(runner.run({"lumo-no-such-program"}, "/"),
            (ShellResult{127, "", "spawn failed: lumo-no-such-program not found on PATH"}));
}

// A child has no use for the operator's model key, and a git step or a helper could
// leak it: it is dropped from every child's environment, whatever else passes.
TEST(ProcessShellRunner, ChildrenNeverSeeTheModelKey) {
  test::ScopedEnv key(kHostedKeyVariable, "sk-ant-operator-secret");
  test::ScopedEnv other("LUMO_CHILD_SEES_THIS", "yes");
  const auto result = ProcessShellRunner().run({"env"}, "/");
  ASSERT_TRUE(result.ok()) << result.stderr;
  EXPECT_NE(result.stdout.find("LUMO_CHILD_SEES_THIS=yes\n"), std::string::npos);
  EXPECT_EQ(result.stdout.find("sk-ant-operator-secret"), std::string::npos) << result.stdout;
  for (const auto& name : modelKeyVariables()) {
    EXPECT_EQ(result.stdout.find(name + "="), std::string::npos) << name;
  }
  EXPECT_EQ(std::getenv(kHostedKeyVariable), std::string("sk-ant-operator-secret"))
      << "Lumo itself keeps reading it";
}

TEST(ProcessShellRunner, PassesArgumentsUnchangedWithoutAShell) {
  test::TempDir dir;
  ProcessShellRunner runner;
  const V words = {"a b", "\"quoted\"", "'single'", "*", "-n", "x=y", "$HOME", "~", ""};
  V argv = {"printf", "[%s]\\n"};
  argv.insert(argv.end(), words.begin(), words.end());
  const auto result = runner.run(argv, dir.path());
  EXPECT_TRUE(result.ok()) << result.stderr;
  EXPECT_EQ(result.stdout, "[a b]\n[\"quoted\"]\n['single']\n[*]\n[-n]\n[x=y]\n[$HOME]\n[~]\n[]\n");
  EXPECT_EQ(runner.run({"pwd"}, dir.path()).stdout, dir.path().string() + "\n");
  // stdin is /dev/null: a reader ends at once rather than waiting on a terminal.
  EXPECT_EQ(runner.run({"cat"}, dir.path()), (ShellResult{0, "", ""}));
}

TEST(ProcessShellRunner, ReportsExitSignalsAndUndecodableOutput) {
  ProcessShellRunner runner;
  const auto failed = runner.run({"sh", "-c", "echo out; echo err >&2; exit 3"}, "/");
  EXPECT_EQ(failed, (ShellResult{3, "out\n", "err\n"}));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(runner.run({"sh", "-c", "kill -9 $$"}, "/").exitCode, 128 + 9);
  const auto binary = runner.run({"printf", "\\377ok"}, "/");
  EXPECT_EQ(binary, (ShellResult{0, "", ""}));
}

TEST(ProcessShellRunner, DrainsBothStreamsWhole) {
  ProcessShellRunner runner;
  // 2 MB on stderr while stdout is still open, then 2 MB on stdout.
  const auto result = runner.run(
      {"sh", "-c",
       "head -c 2000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o"},
      "/");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stderr.size(), 2000000u);
  EXPECT_EQ(result.stdout.size(), 2000000u);
  EXPECT_EQ(result.stdout.find_first_not_of('o'), std::string::npos);
}

TEST(ProcessShellRunner, EndsACommandThatNeverExits) {
  ProcessShellRunner runner(std::chrono::milliseconds(200));
  // The child ignores SIGTERM, so the SIGKILL two seconds on must end it; its own child
  // shares the group and dies too.
  const auto result =
      runner.run({"sh", "-c", "trap '' TERM; sleep 1000 & while :; do :; done"}, "/");
  EXPECT_EQ(result.exitCode, 124);
  EXPECT_EQ(result.stderr, "timed out after 0 s");
}

TEST(ProcessShellRunner, GitVersionRuns) {
  const auto result = ProcessShellRunner().run({"git", "--version"}, "/");
  EXPECT_TRUE(result.ok());
  EXPECT_NE(result.stdout.find("git version"), std::string::npos);
}

TEST(TrustDialAndKillSwitch, Defaults) {
  StubTrustDial dial;
  EXPECT_EQ(dial.level(std::nullopt), TrustDialLevel::assist);
  EXPECT_EQ(dial.level("acme"), TrustDialLevel::assist);
  EXPECT_LT(TrustDialLevel::assist, TrustDialLevel::actReversible);
  EXPECT_FALSE(trustDialLevelFromRawValue(4));

  KillSwitch off;
  EXPECT_FALSE(off.isPaused());
  EXPECT_FALSE(off.pauseReason());
  bool global = true, session = true;
  KillSwitch both{[&] { return global; }, [&] { return session; }};
  EXPECT_EQ(both.pauseReason(), "hands paused");
  global = false;
  EXPECT_TRUE(both.isPaused());
  EXPECT_EQ(both.pauseReason(), "session paused");
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

TEST(ProcessShellRunnerCall, FeedsStdinAndHoldsEachCallToItsOwnLimits) {
  using Call = ProcessShellRunner::Call;
  const std::string big(1 << 20, 'x');  // larger than a pipe's buffer
  const auto echoed = ProcessShellRunner::run({"cat"}, "/", Call{big, std::chrono::seconds(30)});
  EXPECT_EQ(echoed.exitCode, 0);
  EXPECT_EQ(echoed.stdout.size(), big.size());
  // A child that never reads its input neither blocks us nor kills us with SIGPIPE.
  EXPECT_EQ(ProcessShellRunner::run({"true"}, "/", Call{big, std::chrono::seconds(30)}),
            (ShellResult{0, "", ""}));
  const auto slow =
      ProcessShellRunner::run({"sleep", "30"}, "/", Call{"", std::chrono::milliseconds(200)});
  EXPECT_EQ(slow.exitCode, 124);
  const auto flood =
      ProcessShellRunner::run({"yes"}, "/", Call{"", std::chrono::seconds(30), 4096});
  EXPECT_EQ(flood, (ShellResult{125, "", "output over 4096 bytes"}));
}

}  // namespace
}  // namespace lumo
