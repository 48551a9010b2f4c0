#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "kit/base/Time.hpp"
#include "kit/drafting/ArtifactScaffold.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/BriefItem.hpp"

namespace lumo {

class BriefActions;
class DraftingHost;

// "Start it": a grounded skeleton of the deliverable an item owes, written to
// agent/scratch/ and opened, the place it was seen reopened, and the staging recorded.
// An ungrounded skeleton is never written. Main thread only.
class ScaffoldStaging {
 public:
  ScaffoldStaging(DraftingHost& host, Workspace workspace, BriefActions& actions)
      : host_(host), workspace_(std::move(workspace)), actions_(actions) {}

  void startArtifactScaffold(const BriefItem& item);

  // agent/scratch/<stem>-<UTC day><ext>. A file there with other bytes (the operator's
  // edits, or another commitment cut to the same stem) is never replaced: the new one
  // takes "-2", "-3"…; the same bytes are rewritten in place. None on any failure.
  static std::optional<std::filesystem::path> writeScaffoldFile(
      const Workspace& workspace, const ArtifactScaffold::Result& result, TimePoint now);
  // The due date of the stored commitment the item shows.
  std::optional<std::string> draftTargetDueDate(const BriefItem& item) const;

 private:
  DraftingHost& host_;
  Workspace workspace_;
  BriefActions& actions_;
};

}  // namespace lumo
