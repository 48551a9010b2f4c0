/*
 * Converts a finished call between its live session, its stored record and JSON. Making a record
 * decides once whether the transcript goes in, and the rebuilt session has only what was kept.
 * Writing cleans up numbers JSON cannot hold, so that the strict reading on the way back accepts
 * them.
 */
#include "kit/calls/CallRecord.hpp"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include "kit/base/Time.hpp"
#include "kit/calls/CallSession.hpp"

namespace lumo {

CallRecord CallRecord::make(const CallSession& session, CallArtifact artifact,
                            bool retainTranscript) {
  CallRecord r{session.startedAt, session.endedAt, std::move(artifact)};
  r.appBundleID = session.appBundleID;
  r.appName = session.appName;
  if (retainTranscript) r.segments = session.transcript.segments;
  // Set together with the segments, so that a withheld transcript can be told from a call in which
  // nobody spoke.
  r.transcriptOmitted = !retainTranscript;
  r.captureHealth = session.captureHealth;
  return r;
}

CallSession CallRecord::session() const {
  return CallSession{appBundleID, appName, artifact.participants, TranscriptBuffer(segments),
                     startedAt,   endedAt, captureHealth};
}

std::int64_t CallRecord::durationSeconds() const {
  const auto start = parseInternetDateTime(startedAt);
  const auto end = parseInternetDateTime(endedAt);
  if (!start || !end || *end < *start) return 0;
  // From 15:04:50 to 15:20:00 gives 910.
  return std::chrono::duration_cast<std::chrono::seconds>(*end - *start).count();
}

namespace {
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

void dropNonFiniteConfidence(std::vector<StoredCommitment>& items) {
  for (auto& c : items)
    if (c.confidence && !std::isfinite(*c.confidence)) c.confidence.reset();
}
}  // namespace

void to_json(nlohmann::json& j, const CallRecord& r) {
  // The cleaning works on copies, because encoding must not change the caller's record. The same
  // holds for the segments, which the loop below takes by value.
  CallArtifact artifact = r.artifact;
  dropNonFiniteConfidence(artifact.commitmentsMine);
  dropNonFiniteConfidence(artifact.commitmentsTheirs);
  auto segments = nlohmann::json::array();
  for (auto s : r.segments) {
    // The JSON library writes a non-finite number as null, and reading null back as a number
    // throws, so one bad time would make the record unreadable.
    s.tStart = finiteOrZero(s.tStart);
    s.tEnd = finiteOrZero(s.tEnd);
    segments.push_back(s);
  }
  j = nlohmann::json{{"startedAt", r.startedAt},
                     {"endedAt", r.endedAt},
                     {"appBundleID", r.appBundleID},
                     {"appName", r.appName},
                     {"artifact", artifact},
                     {"segments", std::move(segments)},
                     {"transcriptOmitted", r.transcriptOmitted}};
  if (r.captureHealth) j["captureHealth"] = *r.captureHealth;
}

void from_json(const nlohmann::json& j, CallRecord& r) {
  if (!j.is_object()) throw nlohmann::json::type_error::create(302, "record is not an object", &j);
  // Everything is read into a local first and moved into r at the end, so a throw midway leaves
  // the caller's record as it was.
  CallRecord out{j.at("startedAt").get<std::string>(), j.at("endedAt").get<std::string>(),
                 j.at("artifact").get<CallArtifact>()};
  out.appBundleID = j.at("appBundleID").get<std::string>();
  out.appName = j.at("appName").get<std::string>();
  const auto& segments = j.at("segments");
  if (!segments.is_array()) throw nlohmann::json::type_error::create(302, "segments", &j);
  out.segments = segments.get<std::vector<CallSegment>>();
  out.transcriptOmitted = j.at("transcriptOmitted").get<bool>();
  // An explicit null counts the same as a missing key; any other value that is not text throws.
  if (const auto it = j.find("captureHealth"); it != j.end() && !it->is_null())
    out.captureHealth = it->get<std::string>();
  r = std::move(out);
}

}  // namespace lumo
