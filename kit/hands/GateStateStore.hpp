#pragma once
#include <filesystem>

#include "kit/hands/ActionGate.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// Each lane's earned trust across launches: agent/hands-gate-state.json, an object of lane
// id → {"successes": n}. Saves (gated hands, executor) hold its FileLock and clean up.
class GateStateStore {
 public:
  explicit GateStateStore(const Workspace& workspace);
  explicit GateStateStore(std::filesystem::path url) : url_(std::move(url)) {}

  // Never fails: a missing, unreadable or malformed file (one bad entry spoils all) reads
  // empty. Counts are clamped to 0…3, so a hand-edited file can graduate a lane no further
  // than honest runs would.
  LaneMap load() const;
  // Writes the counts as the gate holds them, atomically; errors are swallowed. A file
  // that does not decode is set aside first rather than overwritten.
  void save(const LaneMap& lanes) const;

  const std::filesystem::path& url() const { return url_; }

 private:
  std::filesystem::path url_;
};

}  // namespace lumo
