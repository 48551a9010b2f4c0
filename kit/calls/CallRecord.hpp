#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>
#include "kit/calls/CallArtifact.hpp"
#include "kit/calls/CallSegment.hpp"

namespace lumo {

struct CallSession;

// One finished call as the call history keeps it.
struct CallRecord {
  std::string startedAt;  // ISO-8601 UTC, whole seconds: the call's identity
  std::string endedAt;
  CallArtifact artifact;
  std::string appBundleID = {};
  std::string appName = {};
  std::vector<CallSegment> segments = {};  // empty when withheld or expired
  bool transcriptOmitted = false;          // withheld by privacy or stripped on expiry
  std::optional<std::string> captureHealth = std::nullopt;

  // The record of a finished call; the transcript only when it may be retained.
  static CallRecord make(const CallSession& session, CallArtifact artifact, bool retainTranscript);
  // The finished call rebuilt: the stored segments verbatim, the artifact's participants.
  CallSession session() const;

  bool resolved() const { return artifact.spaceID.has_value(); }
  // End minus start in whole seconds; 0 when either stamp is not an internet date-time
  // (whole seconds, "Z" or an offset) or the end comes first.
  std::int64_t durationSeconds() const;
  bool operator==(const CallRecord&) const = default;
};

// Every key is written ("captureHealth" only when present). Text that is not UTF-8 is
// written as U+FFFD, non-finite times as 0, a non-finite confidence is left out: encoding
// a record never fails.
void to_json(nlohmann::json& j, const CallRecord& r);
// Every key but "captureHealth" is required, with its type; the artifact reads leniently
// and each segment strictly. Throws nlohmann::json::exception otherwise.
void from_json(const nlohmann::json& j, CallRecord& r);

}  // namespace lumo
