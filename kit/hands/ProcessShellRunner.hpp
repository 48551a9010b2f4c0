#pragma once
#include <chrono>

#include "kit/hands/ShellRunner.hpp"

namespace lumo {

// The ShellRunner that starts real processes: posix_spawnp looks the program up on PATH
// (no shell, and no /usr/bin/env, which would take a first word starting "-" or holding
// "=" as its own option or assignment). The child gets the inherited environment, stdin
// from /dev/null (never the operator's terminal), its own process group, and the working
// folder `cwd`. Both output streams are drained together, so a child filling one pipe
// never stalls on the other. A command that outlives the time limit gets SIGTERM to its
// group, SIGKILL two seconds on, and comes back as exit 124 "timed out after <n> s".
class ProcessShellRunner final : public ShellRunner {
 public:
  explicit ProcessShellRunner(std::chrono::milliseconds timeLimit = std::chrono::seconds(60))
      : timeLimit_(timeLimit) {}

  ShellResult run(const std::vector<std::string>& argv, const std::string& cwd) override;

 private:
  std::chrono::milliseconds timeLimit_;
};

}  // namespace lumo
