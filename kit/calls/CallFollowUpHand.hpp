#pragma once
#include <optional>
#include <string>
#include "kit/calls/CallArtifact.hpp"
#include "kit/hands/ActionGate.hpp"
#include "kit/hands/ActionScript.hpp"
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/hands/HandRegistry.hpp"

namespace lumo {

// The post-call follow-up as a gated, accounted T0 action on the drafter lane: produces
// the message (the call's model draft, else a fixed English or Spanish text) and sends
// nothing. Runs on the caller's thread; keeps nothing.
struct CallFollowUpHand {
  static std::optional<StoredCommitment> mostPressing(const CallArtifact& artifact,
                                                      const std::string& today);
  // Spanish only for a Spanish call; no trailing line break.
  static std::optional<std::string> renderPlain(const CallArtifact& artifact,
                                                const std::string& today);
  static std::optional<std::string> body(const CallArtifact& artifact, const std::string& today);
  static std::optional<ActionScript> describe(const CallArtifact& artifact,
                                              const std::string& appName, const std::string& today);
  // Absent when there is nothing to draft. With a center: `began`, then one `succeeded` or
  // `failed` under the same id.
  static std::optional<HandOutcome> perform(const CallArtifact& artifact,
                                            const std::string& appName, const std::string& today,
                                            HandRegistry& registry, ActionGate& gate,
                                            bool userConfirmed,
                                            const std::optional<std::string>& confirmToken,
                                            HandActivityCenter* activity);
};

}  // namespace lumo
