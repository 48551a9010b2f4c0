#include "app/platform/diagnostics/CoreDumps.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>
#include "app/platform/diagnostics/MetricKitDiagnosticsSubscriber.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// Core files under `folder`, and files there holding `canary`.
std::vector<std::string> coresAndCanaries(const fs::path& folder, const std::string& canary) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name == "core" || name.starts_with("core.")) found.push_back("core " + name);
    const auto bytes = readFile(entry.path());
    if (bytes && bytes->find(canary) != std::string::npos) found.push_back("canary in " + name);
  }
  return found;
}

// A child that works in `folder` with cores allowed, holds `canary` in its heap, arms the
// crash record, refuses dumps when asked, then dies of a segmentation fault.
void crashHolding(const fs::path& folder, const std::string& canary, bool refuse) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(91);
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_CORE, &limit);
    if (refuse && !CoreDumps::refuse()) ::_exit(92);
    MetricKitDiagnosticsSubscriber subscriber{Workspace(folder / "ws")};
    if (!subscriber.install()) ::_exit(90);
    std::vector<std::string> held(64, canary);  // the journal text, the key, the prompt
    ::raise(SIGSEGV);
    ::_exit(static_cast<int>(held.size()));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

TEST(CoreDumps, AProcessThatRefusesIsNotDumpableAndItsChildrenStartWithoutCores) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool refused = CoreDumps::refuse();
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    ::_exit(refused && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && limit.rlim_cur == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The crash record and the folder cores land in (core_pattern "core": the working folder)
// are scanned for the canary. A child that does not refuse shows whether this system
// keeps cores at all; where it does, that core holds the canary.
TEST(CoreDumps, ACrashLeavesNoCoreAndTheCrashRecordHoldsNoCanary) {
  const std::string canary = "canary-" + std::to_string(::getpid()) + "-journal-text";
  test::TempDir open, refused;
  crashHolding(open.path(), canary, false);
  crashHolding(refused.path(), canary, true);
  const auto kept = coresAndCanaries(open.path(), canary);
  const auto left = coresAndCanaries(refused.path(), canary);
  std::cout << "files holding a core or the canary after a crash: " << kept.size()
            << " without refusing, " << left.size() << " refusing\n";
  EXPECT_TRUE(left.empty()) << left.front();
  // The record exists, so the scan did read it.
  bool record = false;
  for (const auto& entry : fs::recursive_directory_iterator(refused.path()))
    record = record || entry.path().filename().string().starts_with(".crash-");
  EXPECT_TRUE(record);
}

}  // namespace
}  // namespace lumo
