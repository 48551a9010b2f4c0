/*
 * Answers a request for the week from a kept copy when nothing it depends on has changed, and
 * otherwise gathers it again and replaces the copy. A request first compares the key, codecs and
 * window, then the versions of the files. On a miss it stamps the files, reads them, builds the
 * week and stores the result with the times at which the moving window would next change it.
 */
#include "kit/ui-models/WeekCardKeeper.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "kit/calls/CallHistoryStore.hpp"

namespace lumo {

namespace fs = std::filesystem;

namespace {

// The files of a folder, sorted; none when it does not list.
std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  // The error_code overloads keep a missing folder from throwing. An error partway ends the loop
  // with the files found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

WeekCard::Week WeekCardKeeper::week(const Workspace& workspace, const DayJournal& promiseJournal,
                                    const CallHistoryReader& calls, TimePoint now,
                                    const std::string& timeZone) {
  // Held for the whole call, so a second caller waits and can then use the week just kept. The
  // kept fields are written only under this lock, which is why the check below reads them without
  // mutex_.
  std::lock_guard reading(reading_);
  const auto since = formatIso(now - WeekCard::span);
  const auto until = formatIso(now);
  const auto* store = dynamic_cast<const CallHistoryStore*>(&calls);
  const bool stamped = store || dynamic_cast<const NoCallHistory*>(&calls);
  const auto callCodec = DayJournal::defaultCodec();
  // Part of the key is the first journal day, so crossing midnight at the window's start forces a
  // new gather even if no record was passed.
  std::string key = workspace.root().string() + "\n" + promiseJournal.dir().string() + "\n" +
                    (store     ? "calls " + store->dir().string()
                     : stamped ? "no calls"
                               : "") +
                    "\n" + timeZone + "\n" + since.substr(0, 10);

  // The window may only move forward from the one gathered. A record exactly at the new start
  // still counts and one exactly at the new end still does not, hence >= in both tests. The file
  // check touches the disk, so it comes last.
  if (stamped && week_ && key == key_ && promiseJournal.codec() == journalCodec_ &&
      callCodec == callCodec_ && since >= since_ && until >= until_ &&
      (!firstAt_ || *firstAt_ >= since) && (!nextAt_ || *nextAt_ >= until) &&
      versions_.same(files_)) {
    auto week = *week_;
    // The counts still hold but the bounds moved, so the copy gets the new ones; the kept week
    // stays tied to since_ and until_.
    week.review.since = since;
    week.review.until = until;
    return week;
  }

  // Versions are taken before the files are read: a write during the read shows next time.
  const fs::path agent = workspace.agentDir();
  std::vector<fs::path> files = {agent / "insert-log.tsv", UsageLedger(workspace).url(),
                                 ResolutionLedger(workspace).url(), promiseJournal.dir()};
  const auto firstDay = since.substr(0, 10);
  // The same day filter as in WeekCard::read, so the stamped days match the days read.
  for (const auto& day : promiseJournal.days())
    if (day >= firstDay) files.push_back(promiseJournal.url(day));
  if (store) {
    files.push_back(store->dir());
    for (auto& file : filesIn(store->dir())) files.push_back(std::move(file));
  }
  KeptFiles versions;
  versions.same(files);
  const auto inputs = WeekCard::read(workspace, promiseJournal, calls, since);

  // A space's name is read from its header once, its version just before.
  std::map<std::string, std::string, std::less<>> names;
  const auto display = [&](const std::string& space) -> std::string {
    if (const auto it = names.find(space); it != names.end()) return it->second;
    if (Workspace::isValidSpaceId(space)) {
      files.push_back(workspace.spaceDir(space) / "SPACE.md");
      KeptStamp header;
      // One stamp is pushed for each file pushed, keeping the two lists in step.
      header.keep(header.now(files.back()));
      versions.stamps.push_back(std::move(header));
    }
    return names.emplace(space, workspace.spaceDisplay(space)).first->second;
  };
  auto week = WeekCard::build(inputs, display, since, until, timeZone);

  // The first record at or past each end of the window.
  std::optional<std::string> firstAt, nextAt;
  const auto consider = [&](const std::string& at) {
    // A record past the end can be the first one too, when the window itself is empty.
    if (at >= since && (!firstAt || at < *firstAt)) firstAt = at;
    if (at >= until && (!nextAt || at < *nextAt)) nextAt = at;
  };
  for (const auto& row : inputs.inserts) consider(row.at);
  for (const auto& event : inputs.usage) consider(event.ts);
  for (const auto& verdict : inputs.verdicts) consider(verdict.at);
  for (const auto& record : inputs.promises) consider(record.at);
  for (const auto& call : inputs.calls) consider(call.startedAt);

  // Taken only to publish, so gathers() does not wait while files are read.
  std::lock_guard lock(mutex_);
  ++gathers_;
  week_ = week;
  key_ = std::move(key);
  journalCodec_ = promiseJournal.codec();
  callCodec_ = callCodec;
  files_ = std::move(files);
  versions_ = std::move(versions);
  since_ = since;
  until_ = until;
  firstAt_ = std::move(firstAt);
  nextAt_ = std::move(nextAt);
  return week;
}

int WeekCardKeeper::gathers() const {
  std::lock_guard lock(mutex_);
  return gathers_;
}

}  // namespace lumo
