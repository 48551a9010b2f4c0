#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/hands/ActionGate.hpp"
#include "kit/hands/Hand.hpp"

namespace lumo {

// Routes each script to the one hand on its lane and runs it behind the gate. Main
// thread only; hands are added, replaced per lane, never removed.
class HandRegistry {
 public:
  // Stores the hand under its own lane, replacing any hand there.
  void registerHand(std::shared_ptr<Hand> hand);

  std::shared_ptr<Hand> hand(const ActionLane& lane) const;
  std::shared_ptr<Hand> hand(const ActionScript& script) const { return hand(script.lane); }
  std::vector<ActionLane> lanes() const;

  // Authorizes, routes, runs and lets the gate record the outcome at the script's declared
  // tier. A decision that does not proceed, or a lane without a hand, ends blocked with
  // nothing written and no change of trust. Never throws; the caller saves the lanes.
  HandOutcome perform(const ActionScript& script, ActionGate& gate, bool userConfirmed,
                      const std::optional<std::string>& confirmToken = std::nullopt);

  // perform's first step alone, for a caller that runs the hand elsewhere (off the main
  // thread) and lets the gate record its outcome afterwards: the gate's approval and the
  // hand on the script's lane, or the refusal perform would answer.
  struct Admission {
    std::shared_ptr<Hand> hand;
    GateApproval approval;
  };
  std::variant<Admission, HandOutcome> admit(
      const ActionScript& script, const ActionGate& gate, bool userConfirmed,
      const std::optional<std::string>& confirmToken = std::nullopt) const;

 private:
  std::map<ActionLane, std::shared_ptr<Hand>> hands_;
};

}  // namespace lumo
