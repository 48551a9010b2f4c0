#pragma once
#include <memory>
#include <optional>
#include <string>
#include "kit/memory/CloudPolicy.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/privacy/ForgetEngine.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace lumo {

// A merge's report, or, when it did not happen, why, in the words the person reads.
struct MergeOutcome {
  std::optional<SpaceMaintenance::MergeReport> report;
  std::string refusal;  // empty with a report
};

// Every correction the inspector makes to memory. None throws: a failure is the result.
class InspectorOps {
 public:
  virtual ~InspectorOps() = default;
  virtual SpaceMaintenance::EditReport editFact(const std::string& space, const std::string& from,
                                                const std::string& to) = 0;
  // Erases one commitment (exact wording) from the store, the staged queue, the memory
  // lines holding it and the promise journal. All zeros when the store cannot be written.
  virtual PurgeReport deleteFact(const std::string& space, const std::string& description) = 0;
  // Erases the space's memory lines equal to `line` (a whole "- " line), and nothing else.
  virtual PurgeReport deleteMemoryLine(const std::string& space, const std::string& line) = 0;
  // No report when the merge was refused or failed; the refusal says why.
  virtual MergeOutcome mergeSpace(const std::string& mergedAway, const std::string& survivor) = 0;
  // nullopt when the refile failed.
  virtual std::optional<SpaceMaintenance::RefileReport> refileFact(const std::string& description,
                                                                   const std::string& from,
                                                                   const std::string& to) = 0;
  // False when SPACE.md cannot be written.
  virtual bool setCloudPolicy(const std::string& space, CloudPolicy policy) = 0;
};

// The corrections as the workspace's own maintenance operations make them.
class LiveInspectorOps final : public InspectorOps {
 public:
  LiveInspectorOps(Workspace workspace, std::shared_ptr<MemoryStore> store)
      : workspace_(std::move(workspace)), store_(std::move(store)) {}

  SpaceMaintenance::EditReport editFact(const std::string& space, const std::string& from,
                                        const std::string& to) override;
  PurgeReport deleteFact(const std::string& space, const std::string& description) override;
  PurgeReport deleteMemoryLine(const std::string& space, const std::string& line) override;
  MergeOutcome mergeSpace(const std::string& mergedAway, const std::string& survivor) override;
  std::optional<SpaceMaintenance::RefileReport> refileFact(const std::string& description,
                                                           const std::string& from,
                                                           const std::string& to) override;
  bool setCloudPolicy(const std::string& space, CloudPolicy policy) override;

 private:
  Workspace workspace_;
  std::shared_ptr<MemoryStore> store_;
};

}  // namespace lumo
