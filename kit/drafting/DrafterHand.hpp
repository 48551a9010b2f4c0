#pragma once
#include <string>

#include "kit/drafting/DraftProposal.hpp"
#include "kit/hands/Hand.hpp"

namespace lumo {

// Producing a draft is an action too: a T0 script on the "drafter" lane that changes
// nothing in the world and verifies only that a non-empty draft exists. Typing it into a
// field is the inserter's action.
class DrafterHand final : public Hand {
 public:
  ActionLane lane() const override { return lane_; }

  // One produceDraft step counting the body's characters (grapheme clusters); the
  // script carries the app name and the space, never the body.
  ActionScript describe(const DraftProposal& proposal, const std::string& appName) const;

  HandPreview preview(const ActionScript& script) const override;
  WorldSnapshot snapshot(const ActionScript&) override { return WorldSnapshot::empty(); }
  // The draft already exists when the script runs.
  void write(const ActionScript&, const GateApproval&) override {}
  bool verify(const ActionScript& script, const WorldSnapshot& before) override;

 private:
  ActionLane lane_ = ActionLane::drafter();
};

}  // namespace lumo
