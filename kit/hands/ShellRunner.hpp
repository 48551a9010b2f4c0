#pragma once
#include <string>
#include <vector>

namespace lumo {

// The outcome of one command.
struct ShellResult {
  int exitCode = 0;    // 127 for the runner's own refusals; 128 + n when killed by signal n
  std::string stdout;  // whole, untrimmed; empty when not valid UTF-8
  std::string stderr;
  bool ok() const { return exitCode == 0; }
  bool operator==(const ShellResult&) const = default;
};

// Runs one command given as an argument vector (program first), with no shell: every
// element reaches the program unchanged. Never throws; blocks until the command ends.
class ShellRunner {
 public:
  virtual ~ShellRunner() = default;
  virtual ShellResult run(const std::vector<std::string>& argv, const std::string& cwd) = 0;
};

}  // namespace lumo
