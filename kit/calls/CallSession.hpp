#pragma once
#include <optional>
#include <string>
#include <vector>
#include "kit/calls/CallSegment.hpp"
#include "kit/perception/Observation.hpp"
#include "kit/perception/PerceptionPolicy.hpp"
#include "kit/perception/SignalFrame.hpp"
#include "kit/spaces/SpaceResolver.hpp"
#include "kit/spaces/SpaceSignals.hpp"

namespace lumo {

// One finished call as capture hands it over: where it ran, who took part, what was said
// and when. It travels unchanged into the call pipeline and its fields are what the call
// history stores.
struct CallSession {
  std::string appBundleID;  // "us.zoom.xos", "com.google.Chrome"
  std::string appName;      // may be empty
  std::vector<std::string> participants;
  TranscriptBuffer transcript;
  std::string startedAt;  // ISO-8601 UTC, whole seconds: "2026-07-13T20:40:00Z"
  std::string endedAt;
  std::optional<std::string> captureHealth = std::nullopt;  // set when capture heard nothing

  // The call as space resolution sees it: the participants joined by ", " as window title
  // and text (both absent without participants), no domain and no path.
  SignalFrame signalFrame() const;
  // The resolver's decision on signalFrame(); its trace is dropped.
  SwitchDecision resolveSpace(const std::vector<SpaceSignals>& spaceSignals,
                              const SwitchDecision& prior = SwitchDecision::coldStart(),
                              const PerceptionPolicy& policy = PerceptionPolicy::defaultPolicy(),
                              const ResolverConfig& config = ResolverConfig::defaultConfig()) const;
  // A non-empty override wins; else stay or switchTo give their space; else unresolved.
  static std::optional<std::string> resolvedSpaceID(const SwitchDecision& decision,
                                                    const std::optional<std::string>& override);
  // The call as one run of attention in the day journal.
  Observation observation(const std::optional<std::string>& space) const;

  bool operator==(const CallSession&) const = default;
};

// Folds a call into its predecessor when the same application's call dropped and
// restarted within a short pause, so a rejoined meeting stays one call.
struct CallSessionMerger {
  static constexpr double defaultGapSeconds = 120;

  // Same application, both stamps parse, and the pause (next start − prev end) is at most
  // `gap` seconds; an overlap merges too.
  static bool shouldMerge(const CallSession& prev, const CallSession& next,
                          double gap = defaultGapSeconds);
  // `prev` extended by `next`: participants united, `next`'s segments shifted onto
  // `prev`'s timeline by the distance between the two starts, the later end, no health note.
  // Does not test shouldMerge.
  static CallSession merge(const CallSession& prev, const CallSession& next);
  // `finishing`, folded into `previous` when there is one, its transcript was kept and the
  // merge rule allows it.
  static CallSession coalesce(const std::optional<CallSession>& previous,
                              bool prevTranscriptOmitted, const CallSession& finishing,
                              double gap = defaultGapSeconds);
};

}  // namespace lumo
