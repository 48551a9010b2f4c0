#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/test/SettledStamps.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo::test {

// A workspace with the files an accomplishment card reads: spaces by id and display name,
// the agent folder, the insert log's place and both ledgers. Its files' versions read as
// settled, as at rest (SettledStamps): what a card reads again after a change, not the
// clock's tick, is what its tests check.
struct ReceiptWorkspace {
  explicit ReceiptWorkspace(const std::vector<std::pair<std::string, std::string>>& spaces)
      : workspace(dir.path()),
        insertLog(workspace.agentDir() / "insert-log.tsv"),
        verdicts(workspace),
        usage(workspace) {
    for (const auto& [id, display] : spaces)
      workspace.ensureSpace(id, display, "client", CloudPolicy::redacted);
    std::filesystem::create_directories(workspace.agentDir());
  }

  SettledStamps settled;  // before any file is written
  TempDir dir;
  Workspace workspace;
  std::filesystem::path insertLog;
  ResolutionLedger verdicts;
  UsageLedger usage;
};

}  // namespace lumo::test
