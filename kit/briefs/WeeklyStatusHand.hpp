#pragma once
#include "kit/briefs/RecapArtifact.hpp"
#include "kit/hands/Hand.hpp"

namespace lumo {

// Produces a weekly status recap for the operator to review and share: a tier-t0 action on
// the lane "recap" whose payload is the rendered text. Writes nothing into the world.
class WeeklyStatusHand final : public Hand {
 public:
  WeeklyStatusHand() = default;

  // One produceDraft step counting the body's characters; the body is the payload.
  ActionScript describe(const RecapArtifact& artifact) const;

  ActionLane lane() const override { return lane_; }
  HandPreview preview(const ActionScript& script) const override;
  WorldSnapshot snapshot(const ActionScript&) override { return WorldSnapshot::empty(); }
  void write(const ActionScript&, const GateApproval&) override {}
  // A first step that produces at least one character.
  bool verify(const ActionScript& script, const WorldSnapshot& before) override;

 private:
  ActionLane lane_ = ActionLane::recap();
};

}  // namespace lumo
