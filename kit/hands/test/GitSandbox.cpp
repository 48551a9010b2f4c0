#include "kit/hands/test/GitSandbox.hpp"

#include <gtest/gtest.h>

namespace lumo::test {

GitSandbox::GitSandbox() : repo_(dir_.path() / "repo") {
  // Files of the sandbox's own, never /dev/null: a "config --global" that ran by mistake
  // would replace the device with its lock file. The runner hands git none of the GIT_*
  // variables, so for its children the temporary HOME is what keeps that file here.
  ::setenv("GIT_CONFIG_GLOBAL", (dir_.path() / "global.gitconfig").c_str(), 1);
  ::setenv("GIT_CONFIG_SYSTEM", (dir_.path() / "system.gitconfig").c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("HOME", dir_.path().c_str(), 1);
  std::filesystem::create_directories(repo_);
  const auto init = ProcessShellRunner().run({"git", "init", "-q", path()}, path());
  EXPECT_TRUE(init.ok()) << init.stderr;
}

std::optional<std::string> GitSandbox::email() const {
  const auto r = ProcessShellRunner().run(
      {"git", "-C", path(), "config", "--local", "--get", "user.email"}, path());
  if (!r.ok()) return std::nullopt;
  std::string value = r.stdout;  // as stored, spaces included, less git's line feed
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

void GitSandbox::setEmail(const std::string& address) const {
  const auto r = ProcessShellRunner().run(
      {"git", "-C", path(), "config", "--local", "user.email", address}, path());
  EXPECT_TRUE(r.ok()) << r.stderr;
}

PlannedShellStep GitSandbox::identityStep(const std::string& address) const {
  const std::vector<std::string> get = {"git",     "-C",    path(),      "config",
                                        "--local", "--get", "user.email"};
  return {{"git", "-C", path(), "config", "--local", "user.email", address},
          path(),
          "set git user.email to " + address,
          get,
          address,
          get,
          PlannedShellStep::InverseSpec::restoreGitConfig("user.email")};
}

RunbookPlan GitSandbox::identityPlan(const std::string& address) const {
  return {"git-identity",
          "Set this repo's git identity",
          "Point repo git identity at " + address,
          path(),
          {identityStep(address)}};
}

}  // namespace lumo::test
