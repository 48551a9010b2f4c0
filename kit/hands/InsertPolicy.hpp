#pragma once
#include "kit/hands/Inserter.hpp"
#include "kit/perception/PerceptionPolicy.hpp"

namespace lumo {

// The floor that refuses some fields outright: password fields, private browser windows,
// and the applications and window titles the perception floor never captures.
struct InsertPolicy {
  static constexpr const char* secureSubrole = "AXSecureTextField";

  PerceptionPolicy perception;

  // Over PerceptionPolicy::defaultPolicy(); built once.
  static const InsertPolicy& defaultPolicy();

  // "secure field" first, "private window" (its title says so, in the browser's language)
  // next, then the perception verdict ("blocked app", "sensitive title") of the target's
  // application and window title.
  FrameClassification decide(const InsertTarget& target) const;

  bool operator==(const InsertPolicy&) const = default;
};

}  // namespace lumo
