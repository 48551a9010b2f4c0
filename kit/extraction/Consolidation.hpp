#pragma once
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/RetentionSettings.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/Observation.hpp"

namespace lumo {

// The daily maintenance pass: the day's digest and the week's rollup, decay of staged
// commitments that waited too long, old journal days, old trace lines, two logs cut to
// size, and draft expiry. The pass names days in UTC while journals name their files by
// local day, and compares the two as text, so near midnight a cutoff can be a day off the
// operator's calendar. Keeps no state; never fails: each file error is swallowed (and
// logged where something was lost) and the pass goes on.
struct Consolidation {
  struct Report {
    long long digestsWritten = 0;
    long long pendingExpired = 0;
    long long journalDaysExpired = 0;
    long long tracesExpired = 0;
    long long logsRotated = 0;
    long long draftsExpired = 0;
    // "consolidation: N digests, N pending expired, …, N drafts expired"
    std::string render() const;
    bool operator==(const Report&) const = default;
  };

  // Removes drafts created before an instant; returns how many.
  class DraftExpiring {
   public:
    virtual ~DraftExpiring() = default;
    virtual long long expire(TimePoint olderThan) = 0;
  };
  // No draft store expires anything yet.
  struct NoDraftExpiry final : DraftExpiring {
    long long expire(TimePoint) override { return 0; }
  };

  // One space's share of a day or week.
  struct SpaceDigest {
    std::string space;
    long long runs = 0;
    std::vector<std::string> apps;  // distinct display names, ascending
    std::string firstSeen;          // smallest `at`
    std::string lastSeen;           // largest `until`
    bool operator==(const SpaceDigest&) const = default;
  };
  struct DailyDigest {
    std::string day;
    long long totalRuns = 0;
    long long unresolvedRuns = 0;
    std::vector<SpaceDigest> spaces;  // by space id
    bool operator==(const DailyDigest&) const = default;
  };
  struct WeeklyRollup {
    std::string weekEnding;
    std::vector<std::string> days;  // window days with at least one run, oldest first
    long long totalRuns = 0;
    std::vector<SpaceDigest> spaces;
    bool operator==(const WeeklyRollup&) const = default;
  };

  // The whole pass. Without `config` the settings come from agent/retention.json.
  static Report run(const Workspace& workspace, std::shared_ptr<MemoryStore> store, TimePoint now,
                    const std::optional<RetentionConfig>& config, DraftExpiring& drafts);

  // Staged commitments whose observedAt (whole seconds only) lies before now − staleDays,
  // in every listed space and the global queue, each under its queue's lock.
  static long long decayPending(const Workspace& workspace, std::shared_ptr<MemoryStore> store,
                                TimePoint now, long long staleDays);
  // Day files of both journals whose names sort before the UTC day of now − keepDays.
  static long long expireJournals(const Workspace& workspace, TimePoint now, long long keepDays);
  // Trace lines whose `at` day sorts before the cutoff; lines that do not decode stay.
  // Read and replaced by dropLines, under the lock on the log itself that TraceLog::append
  // takes.
  static long long expireTraces(const Workspace& workspace, TimePoint now, long long keepDays);
  // A log over maxBytes keeps its last ⌊maxBytes/2⌋ bytes, from the first line start in
  // them. True when the file was over the limit (even when the rewrite failed). Read and
  // replaced under the log's FileLock and an flock on the log itself; appenders use
  // appendLogLine, or lock the log itself and reopen it when they find it unlinked.
  static bool rotateLog(const std::filesystem::path& url, long long maxBytes);
  // Appends one line to a log that rotateLog may cut, under the lock on the log itself.
  static void appendLogLine(const std::filesystem::path& url, std::string_view line);

  // Digests of the workspace's journal (read with the default codec); write nothing.
  static DailyDigest dailyDigest(const Workspace& workspace, const std::string& day);
  static WeeklyRollup weeklyRollup(const Workspace& workspace, const std::string& weekEnding);
  static DailyDigest digest(const std::vector<Observation>& observations, const std::string& day);
  // The seven UTC day names ending on `endingOn`, oldest first; the text alone when it is
  // not a day.
  static std::vector<std::string> weekDays(const std::string& endingOn);

  // The UTC day name of now − days × 86,400 s.
  static std::string utcCutoffDay(TimePoint now, long long days);
};

void to_json(nlohmann::json& j, const Consolidation::SpaceDigest& d);
void from_json(const nlohmann::json& j, Consolidation::SpaceDigest& d);  // every key required
void to_json(nlohmann::json& j, const Consolidation::DailyDigest& d);
void from_json(const nlohmann::json& j, Consolidation::DailyDigest& d);
void to_json(nlohmann::json& j, const Consolidation::WeeklyRollup& d);
void from_json(const nlohmann::json& j, Consolidation::WeeklyRollup& d);

}  // namespace lumo
