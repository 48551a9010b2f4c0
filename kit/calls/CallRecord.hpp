#pragma once
#include <cstdint>
#include <string>
#include "kit/calls/CallArtifact.hpp"

namespace lumo {

// One finished call as the call history keeps it.
struct CallRecord {
  std::string startedAt;  // ISO-8601 UTC, whole seconds: the call's identity
  std::string endedAt;
  CallArtifact artifact;

  // End minus start in whole seconds; 0 when either stamp is not an internet date-time
  // (whole seconds, "Z" or an offset) or the end comes first.
  std::int64_t durationSeconds() const;
  bool operator==(const CallRecord&) const = default;
};

}  // namespace lumo
