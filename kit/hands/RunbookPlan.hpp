#pragma once
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// One shell step of a vetted runbook: the command, where it runs, what it changes, how
// to snapshot the value it overwrites, how to read the result back and how to undo it.
struct PlannedShellStep {
  // How a step is reversed. The one kind: set a local git configuration key back to its
  // snapshotted value, or unset it when it had none.
  struct InverseSpec {
    struct GitConfigRestore {
      std::string key;
      bool operator==(const GitConfigRestore&) const = default;
    };
    GitConfigRestore gitConfigRestore;
    static InverseSpec restoreGitConfig(std::string key) { return {{std::move(key)}}; }
    bool operator==(const InverseSpec&) const = default;
  };

  std::vector<std::string> argv;  // program first; run without a shell
  std::string cwd;
  std::string expectedEffect;  // shown in the dry run; the executor's step summary
  std::optional<std::vector<std::string>> verifyArgv;
  std::optional<std::string> verifyExpect;  // the exact trimmed read-back output
  std::optional<std::vector<std::string>> snapshotArgv;
  std::optional<InverseSpec> inverse;  // none: the step cannot be undone
  bool operator==(const PlannedShellStep&) const = default;
};

// A vetted runbook matched to an obligation, handed to the executor.
struct RunbookPlan {
  std::string templateID;
  std::string title;
  std::string summary;
  std::string repoPath;
  std::vector<PlannedShellStep> steps;

  // Every step has an inverse (true for a plan without steps).
  bool reversible() const;
  bool operator==(const RunbookPlan&) const = default;
};

}  // namespace lumo
