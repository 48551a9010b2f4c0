#pragma once
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/Workspace.hpp"

namespace lumo {

// One signal that matched a frame.
struct MatchReason {
  std::string signal;  // "domain", "path", "person" or "title"
  std::string token;   // the frame's host for a domain, the stored entry otherwise
  double value = 0;    // the strength of this one match
  bool operator==(const MatchReason&) const = default;
};

// One space's score for a frame.
struct SpaceScore {
  std::string spaceID;
  double score = 0;  // weight × best strength + 0.1 per extra match
  std::vector<MatchReason> reasons;
  bool operator==(const SpaceScore&) const = default;
};

// The account of one resolution: what the frame showed, how each space scored and what
// was decided. The frame's window text never appears here.
struct ResolveTrace {
  std::string at;  // the caller's time stamp, or ""
  std::string app;
  std::optional<std::string> title;
  std::optional<std::string> domain;
  std::optional<std::string> path;
  std::vector<SpaceScore> scores;  // best first
  std::string outcome;             // "switch", "stay", "ambiguous", "suppressed", "cold"
  std::optional<std::string> chosen;
  std::optional<double> confidence;
  std::optional<std::string> note;

  // "<at>  [<app>] <label, 40 wide>  <top three scores>  <decision>"
  std::string oneLine() const;
  // A multi-line account, every line ending in a line feed.
  std::string detailed() const;
  // What may rest on disk unsealed: the time, app id, scores, decision and note, without
  // what the frame showed (title, host, path) or the matched tokens (a host, a person,
  // a title word).
  ResolveTrace withoutContent() const;

  bool operator==(const ResolveTrace&) const = default;
};

// Strict reading: every key of MatchReason and SpaceScore and the trace's at, app,
// scores and outcome are required; optional keys may be missing or null. Throws
// nlohmann::json exceptions or lumo::Error when a line does not decode.
void to_json(nlohmann::json& j, const MatchReason& r);
void from_json(const nlohmann::json& j, MatchReason& r);
void to_json(nlohmann::json& j, const SpaceScore& s);
void from_json(const nlohmann::json& j, SpaceScore& s);
void to_json(nlohmann::json& j, const ResolveTrace& t);
void from_json(const nlohmann::json& j, ResolveTrace& t);

// The trace log, agent/trace.jsonl: one compact, key-sorted JSON line per resolution. It
// sits unsealed beside the sealed journal, so writers append withoutContent() traces.
class TraceLog {
 public:
  explicit TraceLog(const Workspace& workspace);
  explicit TraceLog(std::filesystem::path url) : url_(std::move(url)) {}

  const std::filesystem::path& url() const { return url_; }

  // Appends one line in a single O_APPEND write, so concurrent writers never overwrite
  // each other. Never fails: errors are swallowed and the log stays as it was; something
  // other than a plain file at the log's place (a FIFO, a device) is left alone.
  void append(const ResolveTrace& trace) const;
  // The decoded traces among the last n non-empty lines, oldest first; undecodable lines
  // are skipped. A missing log, one that is not a plain file, or n ≤ 0, gives none.
  std::vector<ResolveTrace> tail(long n) const;

 private:
  std::filesystem::path url_;
};

}  // namespace lumo
