#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kit/memory/Workspace.hpp"

namespace lumo {

class DraftingHost;

// Prepares follow-ups ahead of time so that acting on a row types at once: one compose per
// listed space that has no prepared draft yet, off the main thread, the body kept in the
// draft cache (a local text too). Silent: no provider, nothing owed or a failure leave the
// cache as it was. Main thread only.
class DraftPrep {
 public:
  static constexpr int firstPassSeconds = 40;
  static constexpr int passSeconds = 1200;

  DraftPrep(DraftingHost& host, Workspace workspace)
      : host_(host), workspace_(std::move(workspace)), alive_(std::make_shared<bool>(true)) {}

  // One pass of the loop: the spaces of today's nudges, unless blinded.
  void pass(const std::vector<std::string>& nudgeSpaces);
  // Each distinct space without a prepared draft gets one compose; overlapping passes on a
  // space both compose it and the later result wins.
  void prewarmDrafts(const std::vector<std::string>& spaces);

 private:
  DraftingHost& host_;
  Workspace workspace_;
  std::shared_ptr<bool> alive_;
};

}  // namespace lumo
