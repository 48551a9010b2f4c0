#pragma once
#include <optional>
#include <string>

#include "kit/hands/ActionGate.hpp"
#include "kit/hands/ActionScript.hpp"

namespace lumo {

// A component that carries out one kind of action for the operator. Every hand's action,
// once the gate approved its script, goes through the one shared `run`.
class Hand {
 public:
  virtual ~Hand() = default;

  virtual ActionLane lane() const = 0;
  virtual HandPreview preview(const ActionScript& script) const = 0;
  // Reads the part of the world the write will change; may throw.
  virtual WorldSnapshot snapshot(const ActionScript& script) = 0;
  // Performs the action. Throwing HandRefusal declines cleanly (blocked, trust kept),
  // HandDeferral waits on the operator (deferred, trust kept); any other exception is a
  // failed write.
  virtual void write(const ActionScript& script, const GateApproval& approval) = 0;
  // Reads back after the write: did it land as the script says? May throw.
  virtual bool verify(const ActionScript& script, const WorldSnapshot& before) = 0;
  // A reason to refuse before anything is read or written; none means go on.
  virtual std::optional<std::string> precheck(const ActionScript&) const { return std::nullopt; }

  // The shared run: approval check, precheck, snapshot, write, verify. Never throws and
  // never touches trust: the caller records the outcome with the gate.
  HandOutcome run(const ActionScript& script, const GateApproval& approval);
};

}  // namespace lumo
