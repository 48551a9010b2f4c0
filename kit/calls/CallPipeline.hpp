#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/calls/CallArtifact.hpp"
#include "kit/calls/CallSession.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/ModelProvider.hpp"
#include "kit/spaces/SpaceSignals.hpp"

namespace lumo {

// Turns a finished call into its post-call note: decides the space, fails closed without
// a provider, a space or for a sealed space, otherwise extracts and stages commitments
// through the block distiller (whose injection guard always runs), stamps them with the
// call's file and segment, fuses the operator's notes and drafts the follow-up. Writes no
// call record and commits nothing to memory. Blocks on the model; never throws.
struct CallPipeline {
  struct Ingested {
    CallArtifact artifact;
    std::int64_t staged = 0;
    bool extracted = false;
    std::optional<std::string> reason;  // why extraction did not run
  };

  static constexpr const char* noProviderReason = "no model provider \u2014 extraction skipped";
  static constexpr const char* unresolvedReason = "unresolved space \u2014 kept on-device";
  static constexpr const char* sealedReason = "sealed space (on_device_only) \u2014 kept on-device";

  static Ingested ingest(const CallSession& session, const std::vector<SpaceSignals>& spaceSignals,
                         const std::optional<std::string>& overrideSpace,
                         const std::vector<std::string>& userNotes, const Workspace& workspace,
                         const ModelProviderPtr& provider, const std::string& today,
                         const Clock& clock = SystemClock::shared());

  // "Call with <participants or the other party> — <n> you owe, <m> they owe."
  static std::string derivedSummary(const std::vector<std::string>& participants,
                                    const std::vector<StoredCommitment>& staged);

  // The follow-up message, drafted in a throw-away workspace (0700, in the temporary
  // folder, removed before returning) holding only the call's space, with the real space's
  // cloud policy, and only what the operator owes from this call. Absent for an
  // unresolved call or one where nothing is owed.
  static std::optional<std::string> draftFollowUp(const CallArtifact& artifact,
                                                  const Workspace& sealedPolicyFrom,
                                                  const std::string& today,
                                                  const ModelProviderPtr& provider);
};

}  // namespace lumo
