#pragma once
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "kit/base/test/TempDir.hpp"
#include "kit/hands/ProcessShellRunner.hpp"
#include "kit/hands/RunbookPlan.hpp"

namespace lumo::test {

// A throw-away git repository with git cut off from the machine's own configuration
// (no global or system file, a temporary HOME), so tests see only what they set.
class GitSandbox {
 public:
  GitSandbox();
  const std::filesystem::path& repo() const { return repo_; }
  std::string path() const { return repo_.string(); }

  // The repository's local user.email, or none when unset.
  std::optional<std::string> email() const;
  void setEmail(const std::string& address) const;

  // The git-identity plan's shape: set user.email, snapshot and read back with --get, undo
  // by restoring the key.
  RunbookPlan identityPlan(const std::string& address) const;
  PlannedShellStep identityStep(const std::string& address) const;

 private:
  TempDir dir_;
  std::filesystem::path repo_;
};

}  // namespace lumo::test
