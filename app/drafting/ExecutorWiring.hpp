#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/hands/ExecutorFlow.hpp"

namespace lumo {

class SurfacePresenter;
class Takeover;
class TakeoverPolicy;

// The executor flow in the running app: the dry-run and replay cards in the island, their
// intents forwarded to the flow. A runbook matched to a day-card row opens here.
class ExecutorWiring final : public ExecutorSurfaces {
 public:
  struct Parts {
    Workspace workspace;
    ActionGate& gate;
    HandActivityCenter& activity;
    SurfacePresenter* island = nullptr;  // none: nothing is drawn
    // The centre of the screen and the process's one policy over it; without either a
    // finished session's replay stays in the island.
    Takeover* takeover = nullptr;
    TakeoverPolicy* takeoverPolicy = nullptr;
    std::function<void(const LaneMap&)> saveLanes;
    std::function<bool()> blinded;
    std::function<void(const std::string&)> open;
    TaskRunner* tasks = nullptr;  // where the dry run's git lookups run
  };
  explicit ExecutorWiring(Parts parts);
  ~ExecutorWiring() override;

  // The dry-run card of a row's runbook; its Run runs that plan for that row.
  void presentDryRun(const std::optional<std::string>& space, const std::string& company,
                     const RunbookPlan& plan);
  ExecutorFlow& flow() { return *flow_; }

  void showDryRun(const ExecutorPreview& preview, const std::string& spaceDisplay) override;
  void showReplay(const ExecutorReplay& replay, bool viaTakeover) override;
  void hideIsland() override;
  void dismissTakeover() override;
  bool admitFinishedSession() override;
  void open(const std::string& path) override;

 private:
  struct Pending {
    std::optional<std::string> space;
    std::string company;
    RunbookPlan plan;
  };
  Parts parts_;
  ExecutorHand hand_;
  ActionLedger ledger_;
  std::unique_ptr<ExecutorFlow> flow_;
  std::optional<Pending> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumo
