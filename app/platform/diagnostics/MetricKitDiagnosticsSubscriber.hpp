#pragma once
// The diagnostic payloads of a Linux process: nobody delivers any, so the subscriber makes
// its own. While it is installed the process keeps <workspace>/agent/diagnostics/.crash-<pid>
// open; a fatal signal writes the signal and the stack into it before the default action
// ends the process, and a clean exit deletes it. The next launch turns every leftover of a
// process that no longer runs into "diagnostic-<stamp>.json".
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "kit/memory/Workspace.hpp"

namespace lumo {

class MetricKitDiagnosticsSubscriber {
 public:
  // Creates the folder (a failure is ignored).
  explicit MetricKitDiagnosticsSubscriber(const Workspace& workspace);
  ~MetricKitDiagnosticsSubscriber();
  MetricKitDiagnosticsSubscriber(const MetricKitDiagnosticsSubscriber&) = delete;
  MetricKitDiagnosticsSubscriber& operator=(const MetricKitDiagnosticsSubscriber&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // Opens this process's record and installs the fatal-signal handlers (once per process).
  bool install();
  // A clean shut-down: the record goes.
  void finishCleanly();

  // Leftover records of processes for which `running` is false become payloads.
  std::vector<std::filesystem::path> collectLeftovers(const std::function<bool(int pid)>& running,
                                                      const std::string& appVersion) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path record_;
  bool installed_ = false;
};

}  // namespace lumo
