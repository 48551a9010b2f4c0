/*
 * Condenses the day journals into digest files and then ages out old data: stale pending items,
 * journal days, trace lines, oversized logs and drafts. run drives it all from one time point and
 * builds both digests before expireJournals can remove days they read. digest counts one day's
 * observations per space, and weeklyRollup folds the results of a week together with the same
 * merge. A retention value below 1 switches off the step for pending items, journals, traces or
 * logs that it governs.
 */
#include "kit/extraction/Consolidation.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/LineFile.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/spaces/ResolveTrace.hpp"

namespace fs = std::filesystem;

namespace lumo {

namespace {

// Day counts beyond a century change no cutoff any workspace can meet, and keep the
// arithmetic inside the clock's range whatever retention.json says.
constexpr long long kMaxDays = 36'600;

// Counts fixed days of 86,400 seconds back from now: 30 days are 2,592,000 seconds, while
// 1,000,000 days are first cut to 36,600.
TimePoint daysBefore(TimePoint now, long long days) {
  days = std::clamp(days, -kMaxDays, kMaxDays);
  return now - std::chrono::seconds(days * 86'400);
}

// Folds one observation (or another digest's entry) into a space's entry.
void merge(Consolidation::SpaceDigest& into, const Consolidation::SpaceDigest& from) {
  // Takes the smaller firstSeen and the larger lastSeen, so entries may be merged in any order.
  // The app names stay in order of arrival until ordered sorts them. The space is left alone, so
  // both entries must belong to the same one.
  into.runs += from.runs;
  for (const auto& app : from.apps) {
    if (std::find(into.apps.begin(), into.apps.end(), app) == into.apps.end())
      into.apps.push_back(app);
  }
  if (from.firstSeen < into.firstSeen) into.firstSeen = from.firstSeen;
  if (from.lastSeen > into.lastSeen) into.lastSeen = from.lastSeen;
}

// Takes the map by value so that the entries can be moved out. The map yields them by ascending
// space id and the apps are sorted here, so neither order depends on that of the observations.
std::vector<Consolidation::SpaceDigest> ordered(
    std::map<std::string, Consolidation::SpaceDigest> bySpace) {
  std::vector<Consolidation::SpaceDigest> entries;
  for (auto& [id, entry] : bySpace) {
    std::sort(entry.apps.begin(), entry.apps.end());
    entries.push_back(std::move(entry));
  }
  return entries;
}

// A failed write is logged and not passed on, so the expiry steps in run still happen.
void writeDigest(const fs::path& file, const std::string& bytes) {
  try {
    writeFileAtomically(file, bytes);
  } catch (const std::exception& e) {
    log("consolidation", "digest not written: " + std::string(e.what()));
  }
}

}  // namespace

std::string Consolidation::Report::render() const {
  return "consolidation: " + std::to_string(digestsWritten) + " digests, " +
         std::to_string(pendingExpired) + " pending expired, " +
         std::to_string(journalDaysExpired) + " journal days expired, " +
         std::to_string(tracesExpired) + " traces expired, " + std::to_string(logsRotated) +
         " logs rotated, " + std::to_string(draftsExpired) + " drafts expired";
}

std::string Consolidation::utcCutoffDay(TimePoint now, long long days) {
  return utcDayKey(daysBefore(now, days));
}

Consolidation::Report Consolidation::run(const Workspace& workspace,
                                         std::shared_ptr<MemoryStore> store, TimePoint now,
                                         const std::optional<RetentionConfig>& config,
                                         DraftExpiring& drafts) {
  const RetentionConfig retention = config ? *config : RetentionConfig::load(workspace);
  const std::string day = utcDayKey(now);
  Report report;

  const fs::path digests = workspace.agentDir() / "digests";
  std::error_code ec;
  fs::create_directories(digests, ec);
  // Both digests read the journals, so they are built before expireJournals runs below; with a
  // short rawJournalDays the week would otherwise lose its first days.
  const std::string daily = toPrettyJson(Json(dailyDigest(workspace, day)));
  ++report.digestsWritten;
  writeDigest(digests / (day + ".json"), daily);
  const std::string weekly = toPrettyJson(Json(weeklyRollup(workspace, day)));
  ++report.digestsWritten;
  writeDigest(digests / ("week-" + day + ".json"), weekly);

  report.pendingExpired =
      decayPending(workspace, std::move(store), now, retention.pendingStaleDays);
  report.journalDaysExpired = expireJournals(workspace, now, retention.rawJournalDays);
  report.tracesExpired = expireTraces(workspace, now, retention.traceDays);
  report.logsRotated =
      int{rotateLog(workspace.agentDir() / "sight.log", retention.sightLogMaxBytes)} +
      int{rotateLog(workspace.agentDir() / "insert-log.tsv", retention.insertLogMaxBytes)};
  try {
    report.draftsExpired = drafts.expire(daysBefore(now, retention.pendingStaleDays));
  } catch (const std::exception& e) {
    log("consolidation", "drafts not expired: " + std::string(e.what()));
  }
  return report;
}

long long Consolidation::decayPending(const Workspace& workspace,
                                      std::shared_ptr<MemoryStore> store, TimePoint now,
                                      long long staleDays) {
  if (staleDays < 1) return 0;
  const TimePoint cutoff = daysBefore(now, staleDays);
  // An item whose observedAt is absent or cannot be parsed is kept, as its age is unknown. The
  // comparison is strict: with 14 days, an item exactly 14 days old stays.
  const auto stale = [&](const StoredCommitment& item) {
    if (!item.observedAt) return false;
    const auto observed = parseInternetDateTime(*item.observedAt);
    return observed && *observed < cutoff;
  };
  const PendingStore pending(workspace, std::move(store));
  std::vector<PendingStore::Scope> scopes;
  for (const auto& listing : workspace.listSpaces()) scopes.emplace_back(listing.id);
  scopes.emplace_back(std::nullopt);
  long long removed = 0;
  for (const auto& scope : scopes) {
    // Each scope has its own try, so one that fails is logged while the others are still decayed
    // and the count so far is kept.
    try {
      removed += pending.removeMatching(scope, stale);
    } catch (const std::exception& e) {
      log("consolidation", "pending not decayed: " + std::string(e.what()));
    }
  }
  return removed;
}

long long Consolidation::expireJournals(const Workspace& workspace, TimePoint now,
                                        long long keepDays) {
  if (keepDays < 1) return 0;
  const std::string cutoff = utcCutoffDay(now, keepDays);
  long long count = 0;
  for (const DayJournal& journal :
       {DayJournal(workspace), DayJournal(workspace.promiseJournalDir())}) {
    for (const auto& day : journal.days()) {
      // Day keys are compared as text. The cutoff day itself stays, and a day expired from both
      // journals is counted twice.
      if (!(day < cutoff)) continue;
      journal.forget(day);
      ++count;
    }
  }
  return count;
}

long long Consolidation::expireTraces(const Workspace& workspace, TimePoint now,
                                      long long keepDays) {
  if (keepDays < 1) return 0;
  const fs::path url = TraceLog(workspace).url();
  const std::string cutoff = utcCutoffDay(now, keepDays);
  // Judged line by line: a line that is not UTF-8 or not a trace is kept as it is, and the
  // rest of the log still expires.
  try {
    return dropLines(url, [&](std::string_view line) {
      const auto json = parseJson(line);
      if (!json) return false;
      try {
        // Only the first ten characters of at are compared with the cutoff day, as text, so the
        // time within a day has no say.
        return text::prefix(json->get<ResolveTrace>().at, 10) < cutoff;
      } catch (const std::exception&) {
        return false;
      }
    });
  } catch (const std::exception& e) {
    log("consolidation", "trace not rewritten: " + std::string(e.what()));
    return 0;
  }
}

bool Consolidation::rotateLog(const fs::path& url, long long maxBytes) {
  if (maxBytes < 1) return false;
  return FileLock::withLock(url, [&] {
    // The insert log's appender locks the log itself, not the lock file: hold that lock
    // too, so no line lands in the old file between this read and the rename.
    UniqueFd held(::open(url.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // A signal can interrupt the wait for the lock, so flock is then tried again. held lives until
    // the lambda returns, which is after the rename.
    while (held && ::flock(held.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    const auto bytes = readFile(url);
    // The log must be larger than the limit to go on, so the subtraction below cannot wrap. With a
    // limit of 1,000, a log of 1,000 bytes stays as it is and one of 1,400 keeps at most its last
    // 500.
    if (!bytes || bytes->size() <= static_cast<unsigned long long>(maxBytes)) return false;
    std::string_view tail(*bytes);
    tail.remove_prefix(bytes->size() - static_cast<std::size_t>(maxBytes / 2));
    // The cut can fall inside a line, so the rest of that line goes as well; a tail without a line
    // feed is kept whole.
    if (const auto feed = tail.find('\n'); feed != std::string_view::npos)
      tail.remove_prefix(feed + 1);
    try {
      // Temporaries of a rotation killed mid-write; none is live while the lock is held.
      removeLeftoverTemporaries(url);
      writeFileAtomically(url, tail);
      releaseAppendedFile(url);  // the kept copy of the old log would hold its cut lines
    } catch (const std::exception& e) {
      log("consolidation", "log not rotated: " + std::string(e.what()));
    }
    return true;
  });
}

void Consolidation::appendLogLine(const fs::path& url, std::string_view line) {
  // rotateLog holds the log's own lock too, which appendLine takes; a line whose log was
  // replaced meanwhile goes to the new one.
  appendLine(url, line);
}

Consolidation::DailyDigest Consolidation::digest(const std::vector<Observation>& observations,
                                                 const std::string& day) {
  DailyDigest result;
  result.day = day;
  result.totalRuns = static_cast<long long>(observations.size());
  std::map<std::string, SpaceDigest> bySpace;
  for (const auto& o : observations) {
    // A run without a space counts in totalRuns and unresolvedRuns but gets no entry: 5 runs with
    // 2 unresolved leave 3 among the spaces.
    if (!o.space) {
      ++result.unresolvedRuns;
      continue;
    }
    // One observation becomes an entry with a single run, so merge serves here and in weeklyRollup
    // alike. try_emplace copies it, which leaves it whole for the merge.
    SpaceDigest one{*o.space, 1, {o.appName}, o.at, o.until};
    auto [it, fresh] = bySpace.try_emplace(*o.space, one);
    if (!fresh) merge(it->second, one);
  }
  result.spaces = ordered(std::move(bySpace));
  return result;
}

Consolidation::DailyDigest Consolidation::dailyDigest(const Workspace& workspace,
                                                      const std::string& day) {
  return digest(*DayJournal(workspace).sharedDay(day), day);
}

std::vector<std::string> Consolidation::weekDays(const std::string& endingOn) {
  // A text that is not a day key cannot be counted back from and stands as the single day.
  // Otherwise i - 6 runs from -6 to 0, giving seven days, oldest first.
  if (!isDayKey(endingOn)) return {endingOn};
  std::vector<std::string> days;
  for (int i = 0; i < 7; ++i) days.push_back(addDays(endingOn, i - 6));
  return days;
}

Consolidation::WeeklyRollup Consolidation::weeklyRollup(const Workspace& workspace,
                                                        const std::string& weekEnding) {
  WeeklyRollup rollup;
  rollup.weekEnding = weekEnding;
  const DayJournal journal(workspace);
  std::map<std::string, SpaceDigest> bySpace;
  for (const auto& day : weekDays(weekEnding)) {
    // Counted from the journal again, not from the daily digest files, so a digest that was not
    // written leaves no gap here.
    const auto daily = digest(*journal.sharedDay(day), day);
    // A day whose runs all lack a space is listed too. Such runs enter totalRuns without a count
    // of their own, so the total can exceed the sum over the spaces.
    if (daily.totalRuns > 0) rollup.days.push_back(day);
    rollup.totalRuns += daily.totalRuns;
    for (const auto& entry : daily.spaces) {
      auto [it, fresh] = bySpace.try_emplace(entry.space, entry);
      if (!fresh) merge(it->second, entry);
    }
  }
  rollup.spaces = ordered(std::move(bySpace));
  return rollup;
}

void to_json(Json& j, const Consolidation::SpaceDigest& d) {
  j = Json{{"space", d.space},
           {"runs", d.runs},
           {"apps", d.apps},
           {"firstSeen", d.firstSeen},
           {"lastSeen", d.lastSeen}};
}
// at throws on a missing key, so an object must carry all five fields, under the names to_json
// writes.
void from_json(const Json& j, Consolidation::SpaceDigest& d) {
  j.at("space").get_to(d.space);
  j.at("runs").get_to(d.runs);
  j.at("apps").get_to(d.apps);
  j.at("firstSeen").get_to(d.firstSeen);
  j.at("lastSeen").get_to(d.lastSeen);
}
void to_json(Json& j, const Consolidation::DailyDigest& d) {
  j = Json{{"day", d.day},
           {"totalRuns", d.totalRuns},
           {"unresolvedRuns", d.unresolvedRuns},
           {"spaces", d.spaces}};
}
void from_json(const Json& j, Consolidation::DailyDigest& d) {
  j.at("day").get_to(d.day);
  j.at("totalRuns").get_to(d.totalRuns);
  j.at("unresolvedRuns").get_to(d.unresolvedRuns);
  j.at("spaces").get_to(d.spaces);
}
void to_json(Json& j, const Consolidation::WeeklyRollup& d) {
  j = Json{{"weekEnding", d.weekEnding},
           {"days", d.days},
           {"totalRuns", d.totalRuns},
           {"spaces", d.spaces}};
}
void from_json(const Json& j, Consolidation::WeeklyRollup& d) {
  j.at("weekEnding").get_to(d.weekEnding);
  j.at("days").get_to(d.days);
  j.at("totalRuns").get_to(d.totalRuns);
  j.at("spaces").get_to(d.spaces);
}

}  // namespace lumo
