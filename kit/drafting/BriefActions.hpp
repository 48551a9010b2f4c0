#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/BriefItem.hpp"
#include "kit/obligations/ObligationRouter.hpp"
#include "kit/obligations/OpenContextPlan.hpp"

namespace lumo {

class CalendarHold;
class DraftingHost;
class FollowUpFlow;
class ScaffoldStaging;

// What the calls to action of a brief item (a day-card row, a promise card, a whisper)
// share, and the dispatch from an item to its one action: a runbook's dry run for computer
// and self tasks it fits, else a drafted reply, the reopened context, a scaffold, a
// calendar hold or the evidence. Main thread only.
class BriefActions {
 public:
  // The actions an item can be routed to; they outlive this object.
  struct Routes {
    FollowUpFlow* followUp = nullptr;
    ScaffoldStaging* scaffold = nullptr;
    CalendarHold* hold = nullptr;
  };

  BriefActions(DraftingHost& host, Workspace workspace)
      : host_(host), workspace_(std::move(workspace)) {}
  void setRoutes(Routes routes) { routes_ = routes; }

  // Does nothing while the assistant is blinded.
  void actOnBrief(const BriefItem& item);

  ObligationSignals obligationSignals(const BriefItem& item) const;
  // On the hosted day card when there is one, else a summoned day card focused on it.
  void showObligationEvidence(const BriefItem& item);
  // Reopens where the commitment was seen, else shows the evidence.
  void openObligationContext(const BriefItem& item);
  // The label of what was opened, or none.
  std::optional<std::string> openContextTarget(const OpenContextTarget& plan);
  void resolveBrief(const BriefItem& item, CommitmentResolution::Status status,
                    const std::optional<std::string>& until);

  // The space's people; none for a space without readable signals.
  std::vector<std::string> people(const std::string& space) const;
  // A remembered file may open only when it is a regular file (links resolved), not
  // executable and not a ".desktop" entry: the default handler of those runs them.
  static bool isSafeToOpen(const std::string& path);

 private:
  DraftingHost& host_;
  Workspace workspace_;
  Routes routes_;
};

}  // namespace lumo
