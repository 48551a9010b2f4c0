#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "kit/hands/ShellRunner.hpp"

namespace lumo {

// The ShellRunner that starts real processes with posix_spawn: no shell, and no
// /usr/bin/env, which would take a first word starting "-" or holding "=" as its own
// option or assignment. A bare program name is resolved once to an absolute path from
// PATH's absolute entries (never from the working folder). The child gets the inherited
// environment without the model-key variables, stdin from /dev/null (never the
// operator's terminal), its own process group, and the working folder `cwd`. A git child
// also loses every GIT_* variable (which could point it at another repository or config
// file) and runs with the programs a repository may name in its config pinned off (its
// fsmonitor, hooks, signature checkers and filter drivers; a diff's external program,
// diff drivers and textconv through the subcommand's own switches), within gitTimeLimit
// whatever the caller allows. Both output
// streams are drained together, so a child filling one pipe never stalls on the other.
// A command that outlives the time limit gets SIGTERM to its group, SIGKILL two seconds
// on, and comes back as exit 124 "timed out after <n> s".
class ProcessShellRunner final : public ShellRunner {
 public:
  explicit ProcessShellRunner(std::chrono::milliseconds timeLimit = std::chrono::seconds(60))
      : timeLimit_(timeLimit) {}

  ShellResult run(const std::vector<std::string>& argv, const std::string& cwd) override;

  // One call with its own limits: `input` is written to the child's stdin (then closed),
  // and standard output beyond `outputCap` bytes ends the child like a time-out does, as
  // exit 125 "output over <n> bytes".
  struct Call {
    std::string input;
    std::chrono::milliseconds timeLimit{std::chrono::seconds(60)};
    std::size_t outputCap = std::size_t(-1);
  };
  static ShellResult run(const std::vector<std::string>& argv, const std::string& cwd,
                         const Call& call);

  // The longest any git child may run: one that hangs (a FIFO its configuration includes, a
  // stale mount) comes back as a time-out well before the operator gives up on the card.
  static constexpr std::chrono::seconds gitTimeLimit{10};

 private:
  static ShellResult spawn(const std::vector<std::string>& argv, const std::string& cwd,
                           const Call& call, const std::vector<std::string>& environment);

  std::chrono::milliseconds timeLimit_;
};

}  // namespace lumo
