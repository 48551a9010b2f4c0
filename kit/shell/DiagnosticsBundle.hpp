#pragma once
#include <map>
#include <optional>
#include <string>
#include "kit/memory/Workspace.hpp"

namespace lumo {

// A diagnostics archive for the operator to hand over: seven short text files in one
// stored ZIP. It never reads the contents of a workspace file; the workspace appears only
// as a listing of agent/ by name, size and date.
struct DiagnosticsBundle {
  struct Info {
    std::string systemInfo;  // as systemInfoText() makes it
    std::string buildVersion;
    std::string selftestResult;
    std::map<std::string, std::string> configFlags;
    std::map<std::string, std::string> permsState;
    std::optional<bool> egressChainValid;  // nullopt: no egress ledger yet
  };

  // system-info.txt, build-version.txt, selftest-result.txt, config-flags.txt,
  // perms-state.txt, egress-chain-verify.txt and logs-metadata.txt, in that order,
  // stamped now. Never fails.
  static std::string build(const Workspace& workspace, const Info& info);
  // "os=<system>\nprocessorCount=<n>\nphysicalMemoryBytes=<n>".
  static std::string systemInfoText();
  // One line per file under agent/ (sub-folders included, folders themselves not, links
  // not followed): "<relative path>\t<size> bytes\t<ISO modification time>", sorted,
  // joined by "\n"; "(no agent/ directory)" when agent/ cannot be listed.
  static std::string logMetadata(const Workspace& workspace);
};

}  // namespace lumo
