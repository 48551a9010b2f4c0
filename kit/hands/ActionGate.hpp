#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/base/Json.hpp"
#include "kit/hands/ActionScript.hpp"

namespace lumo {

// A lane's earned trust. JSON {"successes": n}.
struct LaneGraduation {
  std::int64_t successes = 0;
  bool operator==(const LaneGraduation&) const = default;
};
void to_json(Json& j, const LaneGraduation& v);
void from_json(const Json& j, LaneGraduation& v);

using LaneMap = std::map<ActionLane, LaneGraduation>;

// The gate's permission for one run: the script's lane at the effective tier.
struct GateApproval {
  ActionLane lane;
  ActionTier tier = ActionTier::t0;
  bool operator==(const GateApproval&) const = default;
};

// The gate's verdict. Every refusal carries the reason the operator is shown unchanged.
struct GateDecision {
  struct AutoProceed {
    GateApproval approval;
    bool operator==(const AutoProceed&) const = default;
  };
  struct NeedsConfirm {
    std::string reason;
    bool operator==(const NeedsConfirm&) const = default;
  };
  struct NeedsToken {
    std::string reason;
    bool operator==(const NeedsToken&) const = default;
  };
  struct Denied {
    std::string reason;
    bool operator==(const Denied&) const = default;
  };
  using Value = std::variant<AutoProceed, NeedsConfirm, NeedsToken, Denied>;
  Value value;

  std::optional<GateApproval> approval() const;
  std::optional<std::string> reason() const;
  // "autoProceed", "needsConfirm", "needsToken" or "denied".
  std::string label() const;
  bool operator==(const GateDecision&) const = default;
};

// Decides whether a script may run now, needs the operator's one click, needs the fixed
// confirm token, or is refused; keeps each lane's earned trust. Reads and writes no file.
// One thread at a time (the app's main thread).
class ActionGate {
 public:
  static constexpr std::int64_t graduationThreshold = 3;
  // Friction against accidents, not a secret: the app never passes it.
  static constexpr const char* t3ConfirmToken = "ZEBU-W7-PLEDGED-SIGIL";

  explicit ActionGate(LaneMap lanes = {}) : lanes_(std::move(lanes)) {}

  // `userConfirmed`: the operator clicked to approve this very action. Changes nothing.
  GateDecision authorize(const ActionScript& script, bool userConfirmed,
                         const std::optional<std::string>& confirmToken) const;
  // Updates the lane's trust after a run (declared tier and lane) and returns it.
  LaneGraduation record(const HandOutcome& outcome, ActionTier tier, const ActionLane& lane);

  LaneGraduation graduation(const ActionLane& lane) const;
  bool isGraduated(const ActionLane& lane) const;
  LaneMap laneSnapshot() const { return lanes_; }

  // The lowest tier the steps imply.
  static ActionTier stepFloor(const std::vector<ActionStep>& steps);
  static ActionTier stepFloor(const ActionStep& step);

 private:
  LaneMap lanes_;
};

}  // namespace lumo
