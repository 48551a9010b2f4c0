#pragma once
#include "kit/hands/Inserter.hpp"
#include "kit/perception/PerceptionPolicy.hpp"

namespace lumo {

// The floor that refuses some fields outright: password fields, private browser windows,
// and the applications and window titles the perception floor never captures.
struct InsertPolicy {
  static constexpr const char* secureSubrole = "AXSecureTextField";
  static constexpr const char* privateWindow = "private window";
  static constexpr const char* privacyUnknown = "can't tell if private";

  PerceptionPolicy perception;

  // Over PerceptionPolicy::defaultPolicy(); built once.
  static const InsertPolicy& defaultPolicy();

  // "secure field" first, "private window" (its title says so, in the browser's language,
  // or the privacy read with the target says so) next, "can't tell if private" for a
  // window that read could not tell (a browser off the bus, a frame not named yet), then
  // the perception verdict ("blocked app", "sensitive title") of the target's application
  // and window title.
  FrameClassification decide(const InsertTarget& target) const;

  bool operator==(const InsertPolicy&) const = default;
};

}  // namespace lumo
