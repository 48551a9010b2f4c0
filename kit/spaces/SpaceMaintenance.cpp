#include "kit/spaces/SpaceMaintenance.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/PersonText.hpp"
#include "kit/base/Text.hpp"
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/ForgetMarker.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

void requireId(const std::string& id) {
  if (!Workspace::isValidSpaceId(id)) {
    throw Error("refused space id \"" + text::sanitizeUtf8(id) +
                "\": empty, \".\", \"..\" or holding \"/\" or NUL");
  }
}

bool fileExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

void ensureTarget(const Workspace& workspace, const std::string& id) {
  if (fileExists(workspace.spaceDir(id) / "SPACE.md")) return;
  // The person chose it (a refile or merge target): Lumo did not propose it.
  workspace.ensureSpace(id, Workspace::prettify(id), "project", CloudPolicy::redacted,
                        Workspace::SpaceOrigin::named);
}

JournalRewriter::Transform reattribute(const std::string& from, const std::string& to) {
  return [from, to](const Observation& o) -> std::optional<Observation> {
    if (o.space != from) return o;
    Observation moved = o;
    moved.space = to;
    return moved;
  };
}

std::vector<StoredCommitment> readOrEmpty(MemoryStore& store, const std::string& space) {
  try {
    return store.commitments(space);
  } catch (const std::exception& e) {
    log("spaces", "could not read the commitments of " + space + ": " + e.what());
    return {};
  }
}

// Appends "-2", "-3"… rather than replace an earlier archive of the same second.
fs::path freeArchivePath(const fs::path& folder, const std::string& base) {
  std::error_code ec;
  fs::path target = folder / base;
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
    target = folder / (base + "-" + std::to_string(n));
  }
  return target;
}

std::string utcStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

constexpr const char* kArchiveFolder = "merged";
// Inside an archive: the id of the space it was merged into, so forgetting that space
// (or one it was merged into later) takes the archive too.
constexpr const char* kMergedIntoFile = ".merged-into";

// The merged-away folder leaves spaces/ (so nothing lists or reads it again) but is not
// deleted by the merge: notes prose, files that did not decode and the operator's own
// files survive until the survivor is forgotten.
bool archiveSpace(const Workspace& workspace, const std::string& id, const std::string& survivor) {
  const fs::path archive = workspace.agentDir() / kArchiveFolder;
  std::error_code ec;
  fs::create_directories(archive, ec);
  const fs::path target = freeArchivePath(archive, id + "-" + utcStamp());
  if (!ec) fs::rename(workspace.spaceDir(id), target, ec);
  if (ec) {
    log("spaces", "merged-away folder " + id + " could not be archived: " + ec.message());
    return false;
  }
  try {
    writeFileAtomically(target / kMergedIntoFile, survivor);
  } catch (const std::exception& e) {
    log("spaces", std::string("archive of ") + id + " does not name its survivor: " + e.what());
  }
  log("spaces", "merged-away folder " + id + " kept as agent/merged/" + target.filename().string());
  return true;
}

void removeMarker(const fs::path& marker) {
  std::error_code ec;
  fs::remove(marker, ec);
  removeLeftoverTemporaries(marker);
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<id>-<yyyyMMddTHHmmssZ>" with an optional "-<n>": the archived id, or nullopt for a
// name the merge did not make.
std::optional<std::string> archivedId(std::string_view name) {
  constexpr std::size_t kStamp = 16;  // 20260705T090000Z
  const auto isStamp = [](std::string_view s) {
    return s.size() == kStamp && allDigits(s.substr(0, 8)) && s[8] == 'T' &&
           allDigits(s.substr(9, 6)) && s[15] == 'Z';
  };
  for (int pass = 0; pass < 2; ++pass) {
    if (name.size() > kStamp + 1 && isStamp(name.substr(name.size() - kStamp)) &&
        name[name.size() - kStamp - 1] == '-') {
      return std::string(name.substr(0, name.size() - kStamp - 1));
    }
    const auto dash = name.rfind('-');
    if (pass > 0 || dash == std::string_view::npos || !allDigits(name.substr(dash + 1))) break;
    name = name.substr(0, dash);
  }
  return std::nullopt;
}

// Appends the merged-away "- " lines the survivor does not hold verbatim, in file order;
// returns how many. Read and append under the notes' lock, so a second run after an
// interruption carries nothing twice.
int carryNotes(const Workspace& workspace, const std::string& survivor, const std::string& away) {
  std::vector<std::string> awayLines;
  for (auto& line : SpaceMaintenance::memoryLines(workspace, away)) {
    if (text::startsWith(line, "- ")) awayLines.push_back(text::withoutControls(line));
  }
  if (awayLines.empty()) return 0;
  int carried = 0;
  const fs::path notes = workspace.spaceDir(survivor) / "MEMORY.md";
  Workspace::rewrite(notes, [&](const std::optional<std::string>& bytes) {
    carried = 0;
    // Notes that exist but cannot be read are never replaced; the lines
    // stay in the archived folder.
    std::error_code ec;
    if (!bytes && fs::exists(fs::symlink_status(notes, ec))) {
      log("spaces", "notes of " + survivor + " unreadable: lines not carried");
      return std::optional<std::string>();
    }
    std::string out = bytes.value_or("");
    std::set<std::string> known;
    // Line by line, as every reader of the notes reads them: a bad byte in one line must not
    // hide the others, nor a Windows line end a line, or they are added twice.
    for (auto& line : personLines(out).lines) {
      if (text::startsWith(line, "- ")) known.insert(std::move(line));
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    for (const auto& line : awayLines) {
      if (!known.insert(line).second) continue;
      out += line + "\n";
      ++carried;
    }
    if (carried == 0) return std::optional<std::string>();
    return std::optional<std::string>(std::move(out));
  });
  return carried;
}

// Re-stages the merged-away staged items that are new against the survivor's records
// (`working`), its queue and the items kept so far; returns how many.
int carryStaged(const Workspace& workspace, const std::vector<StoredCommitment>& working,
                const std::string& survivor, const std::string& away) {
  const PendingStore pending(workspace, nullptr);
  CommitmentDedup::Index basis(working);
  for (const auto& item : pending.list(survivor)) basis.add(item);
  std::vector<StoredCommitment> kept;
  for (const auto& item : pending.list(away)) {
    if (!basis.classify(item).isNew()) continue;
    basis.add(item);
    kept.push_back(item);
  }
  if (!kept.empty()) pending.stage(survivor, kept);
  return static_cast<int>(kept.size());
}

// Saves the union of both spaces' signals as the survivor's (its entries first, its
// weight); false when the merged-away space has no readable signals.
bool uniteSignals(const Workspace& workspace, const std::string& survivor,
                  const std::string& away) {
  const SignalsStore store(workspace);
  const auto awaySignals = store.load(away);
  if (!awaySignals) return false;
  store.update(survivor, [&](const std::optional<SpaceSignals>& current) {
    SpaceSignals fresh;
    fresh.spaceID = survivor;
    SpaceSignals merged = current.value_or(fresh);
    // A hand-edited spaceID must not send the union into another space's file.
    merged.spaceID = survivor;
    const auto unite = [](std::vector<std::string>& into, const std::vector<std::string>& from) {
      std::set<std::string> seen(into.begin(), into.end());
      for (const auto& entry : from) {
        if (seen.insert(entry).second) into.push_back(entry);
      }
    };
    unite(merged.domains, awaySignals->domains);
    unite(merged.titleSubstrings, awaySignals->titleSubstrings);
    unite(merged.pathGlobs, awaySignals->pathGlobs);
    unite(merged.people, awaySignals->people);
    return std::optional<SpaceSignals>(std::move(merged));
  });
  return true;
}

bool isWordCharacter(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Whether the occurrence at [begin, end) of `line` stands on its own: no letter, mark or
// digit right before or after it.
bool standsAlone(const std::string& line, std::size_t begin, std::size_t end) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  const auto length = static_cast<int32_t>(line.size());
  if (begin > 0) {
    auto i = static_cast<int32_t>(begin);
    UChar32 before = 0;
    U8_PREV(bytes, 0, i, before);
    if (before >= 0 && isWordCharacter(before)) return false;
  }
  if (end < line.size()) {
    auto i = static_cast<int32_t>(end);
    UChar32 after = 0;
    U8_NEXT(bytes, i, length, after);
    if (after >= 0 && isWordCharacter(after)) return false;
  }
  return true;
}

// Replaces every standalone occurrence of `from`; nullopt when there is none.
std::optional<std::string> replaceWhole(const std::string& line, const std::string& from,
                                        const std::string& to) {
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at)) {
    if (!standsAlone(line, at, at + from.size())) {
      at += 1;
      continue;
    }
    out.append(line, copied, at - copied).append(to);
    at += from.size();
    copied = at;
    changed = true;
  }
  if (!changed) return std::nullopt;
  out.append(line, copied, std::string::npos);
  return out;
}

bool isBlank(const std::string& s) { return text::trimWhitespace(s).empty(); }

}  // namespace

SpaceMaintenance::MaintenanceError::MaintenanceError(Kind kind, std::string spaceID,
                                                     const std::string& what)
    : Error(what), kind_(kind), spaceID_(std::move(spaceID)) {}

SpaceMaintenance::MaintenanceError SpaceMaintenance::MaintenanceError::noSuchSpace(
    std::string spaceID) {
  const std::string what = "no such space: " + spaceID;
  return MaintenanceError(Kind::noSuchSpace, std::move(spaceID), what);
}

SpaceMaintenance::MaintenanceError SpaceMaintenance::MaintenanceError::sameSpace() {
  return MaintenanceError(Kind::sameSpace, "", "same space");
}

SpaceMaintenance::MaintenanceError SpaceMaintenance::MaintenanceError::forgetPending(
    std::string spaceID) {
  const std::string what =
      spaceID.empty()
          ? "merge refused: the record of unfinished forgets (agent/forget-pending.json) does "
            "not read; see the health panel"
          : "merge refused: a forget of the space " + spaceID +
                " is not finished yet; it finishes at the next use, merge after that";
  return MaintenanceError(Kind::forgetPending, std::move(spaceID), what);
}

std::string SpaceMaintenance::MergeReport::render() const {
  return "merged " + mergedAway + " \u2192 " + survivor + ": " + std::to_string(commitmentsMoved) +
         " commitments (+" + std::to_string(commitmentsDeduped) + " deduped), " +
         std::to_string(memoryLinesMoved) + " memory lines, " + std::to_string(pendingMoved) +
         " staged, " + std::to_string(rejectionsRekeyed) + " rejections + " +
         std::to_string(resolutionsRekeyed) + " resolutions re-keyed, " +
         std::to_string(journal.rewritten) + " journal runs re-attributed across " +
         std::to_string(journal.daysTouched) + " days";
}

std::vector<fs::path> SpaceMaintenance::mergeArchives(const Workspace& workspace,
                                                      const std::string& id) {
  struct Archive {
    fs::path path;
    std::string id;
    std::string survivor;  // empty when the archive does not say
  };
  std::vector<Archive> archives;
  std::error_code ec;
  for (fs::directory_iterator it(workspace.agentDir() / kArchiveFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind;
    if (!fs::is_directory(it->symlink_status(kind)) || kind) continue;
    auto archived = archivedId(it->path().filename().string());
    if (!archived) continue;
    const auto survivor = readFile(it->path() / kMergedIntoFile);
    archives.push_back({it->path(), std::move(*archived),
                        survivor ? text::trimWhitespace(*survivor) : std::string()});
  }
  // What was merged into `id`, and into those, folds into `id`'s own records.
  std::set<std::string> ids = {id};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& a : archives) {
      if (ids.count(a.survivor) && ids.insert(a.id).second) grew = true;
    }
  }
  std::vector<fs::path> out;
  for (const auto& a : archives) {
    if (ids.count(a.id)) out.push_back(a.path);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> SpaceMaintenance::memoryLines(const Workspace& workspace,
                                                       const std::string& id) {
  auto read = readPersonLines(workspace.spaceDir(id) / "MEMORY.md");
  if (!read) return {""};
  // One bad byte costs its line only: the others still read (and a merge carries them;
  // the skipped line stays in the merged-away folder's archive).
  if (read->undecodable > 0) {
    log("spaces",
        "notes of " + id + ": " + std::to_string(read->undecodable) + " line(s) not UTF-8 skipped");
  }
  return std::move(read->lines);
}

SpaceMaintenance::MergeReport SpaceMaintenance::merge(const std::string& survivor,
                                                      const std::string& mergedAway,
                                                      const Workspace& workspace,
                                                      MemoryStore& store) {
  requireId(survivor);
  requireId(mergedAway);
  if (survivor == mergedAway) throw MaintenanceError::sameSpace();
  const auto requireAway = [&] {
    const fs::path awayDir = workspace.spaceDir(mergedAway);
    if (!fileExists(awayDir / "SPACE.md") && !isDirectory(awayDir)) {
      throw MaintenanceError::noSuchSpace(mergedAway);
    }
  };
  const auto forgetting = ForgetMarker::spacesNamed(workspace);
  if (!forgetting) throw MaintenanceError::forgetPending("");
  for (const auto& id : {survivor, mergedAway}) {
    if (forgetting->count(id) > 0) throw MaintenanceError::forgetPending(id);
  }
  requireAway();
  // The merged-away scope is the one emptied at the end, so a read that fails must stop
  // the merge before anything is written: "no commitments" would empty records never
  // carried.
  store.commitments(mergedAway);

  const fs::path marker = mergeMarkerPath(workspace);
  // One merge at a time per workspace; a merge killed mid-way is finished before another
  // starts, so its records are never left in both spaces.
  const FileLock::Guard guard(marker);
  if (auto finished = finishPendingHoldingLock(workspace, store)) {
    // Asked again after the interruption: finishing it was this merge.
    if (finished->survivor == survivor && finished->mergedAway == mergedAway) return *finished;
    requireAway();
  }
  // From here on records move: an interruption leaves the marker for the next use to
  // finish the merge.
  removeLeftoverTemporaries(marker);  // of a marker write killed mid-way; the lock is held
  writeJsonFile(marker, Json{{"mergedAway", mergedAway}, {"survivor", survivor}});
  mergeStep("marked");
  return runMerge(survivor, mergedAway, workspace, store);
}

std::optional<SpaceMaintenance::MergeReport> SpaceMaintenance::finishInterruptedMerge(
    const Workspace& workspace, MemoryStore& store) {
  const fs::path marker = mergeMarkerPath(workspace);
  if (!fileExists(marker)) return std::nullopt;
  const FileLock::Guard guard(marker);
  return finishPendingHoldingLock(workspace, store);
}

fs::path SpaceMaintenance::mergeMarkerPath(const Workspace& workspace) {
  return workspace.agentDir() / "merge-pending.json";
}

void SpaceMaintenance::setMergeStepHook(std::function<void(std::string_view)> hook) {
  mergeStepHook() = std::move(hook);
}

std::function<void(std::string_view)>& SpaceMaintenance::mergeStepHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}

void SpaceMaintenance::mergeStep(std::string_view step) {
  if (const auto& hook = mergeStepHook()) hook(step);
}

std::optional<SpaceMaintenance::MergeReport> SpaceMaintenance::finishPendingHoldingLock(
    const Workspace& workspace, MemoryStore& store) {
  const fs::path marker = mergeMarkerPath(workspace);
  const auto read = readJsonFile(marker);
  if (read.missing) return std::nullopt;
  std::string survivor, away;
  if (read.ok() && read.value.is_object()) {
    survivor = read.value.value("survivor", "");
    away = read.value.value("mergedAway", "");
  }
  if (!Workspace::isValidSpaceId(survivor) || !Workspace::isValidSpaceId(away) ||
      survivor == away) {
    log("spaces", "merge marker does not name two spaces; set aside");
    setAsideCorrupt(marker, "spaces");
    return std::nullopt;
  }
  const fs::path awayDir = workspace.spaceDir(away);
  std::optional<MergeReport> report;
  // The archive is the last step: a merged-away folder that is gone was carried whole.
  if (fileExists(awayDir / "SPACE.md") || isDirectory(awayDir)) {
    log("spaces", "finishing the interrupted merge of " + away + " into " + survivor);
    report = runMerge(survivor, away, workspace, store);
  } else {
    removeMarker(marker);
  }
  return report;
}

SpaceMaintenance::MergeReport SpaceMaintenance::runMerge(const std::string& survivor,
                                                         const std::string& mergedAway,
                                                         const Workspace& workspace,
                                                         MemoryStore& store) {
  MergeReport report(survivor, mergedAway);
  const std::vector<StoredCommitment> away = store.commitments(mergedAway);
  ensureTarget(workspace, survivor);

  // Commitments: near-duplicates of the same direction collapse into what is there. Run
  // again after an interruption, what was already carried is such a duplicate.
  std::vector<StoredCommitment> working = readOrEmpty(store, survivor);
  CommitmentDedup::Index workingIndex(working);
  std::vector<StoredCommitment> moved;
  for (const auto& c : away) {
    // Any similar record of the same direction (duplicate or due-date update) absorbs it.
    if (!workingIndex.classify(c).isNew()) {
      ++report.commitmentsDeduped;
      continue;
    }
    moved.push_back(c);
    working.push_back(c);
    workingIndex.add(c);
  }
  if (!moved.empty()) store.addCommitments(survivor, moved);
  report.commitmentsMoved = static_cast<int>(moved.size());
  mergeStep("commitments");

  report.memoryLinesMoved = carryNotes(workspace, survivor, mergedAway);
  mergeStep("notes");
  report.pendingMoved = carryStaged(workspace, working, survivor, mergedAway);
  mergeStep("staged");
  report.signalsMerged = uniteSignals(workspace, survivor, mergedAway);
  mergeStep("signals");
  report.rejectionsRekeyed = RejectionLedger(workspace).rekey(mergedAway, survivor);
  report.resolutionsRekeyed = ResolutionLedger(workspace).rekey(mergedAway, survivor);
  mergeStep("ledgers");

  // A step that fails keeps the marker and the merged-away folder, and the merge throws:
  // it never reports "merged" while records stay under the old id.
  std::string unfinished;
  const auto transform = reattribute(mergedAway, survivor);
  report.journal = JournalRewriter::rewrite(DayJournal(workspace), std::nullopt, transform);
  // The promise journal names spaces too; its runs follow, outside the report's counts.
  const auto promises =
      JournalRewriter::rewrite(DayJournal(workspace.promiseJournalDir()), std::nullopt, transform);
  if (const auto failed = report.journal.daysFailed + promises.daysFailed; failed > 0) {
    unfinished = std::to_string(failed) + " journal day(s) not moved";
  }
  mergeStep("journal");

  try {
    store.replaceCommitments(mergedAway, {});
  } catch (const std::exception& e) {
    log("spaces", "could not empty the commitments of " + mergedAway + ": " + e.what());
    unfinished += std::string(unfinished.empty() ? "" : "; ") + "its commitments not emptied";
  }
  try {
    store.compact();
  } catch (const std::exception& e) {
    log("spaces", std::string("compaction after a merge failed: ") + e.what());
  }
  if (report.signalsMerged) {
    // Carried whole into the survivor's file; the copy would be the archive's only
    // mention of the old id.
    // Under the lock every signals writer takes: a save racing the merge never lands in
    // a file this delete then takes, nor recreates it unseen.
    const fs::path signals = workspace.spaceDir(mergedAway) / "signals.json";
    FileLock::withLock(signals, [&] {
      std::error_code ec;
      fs::remove(signals, ec);
    });
  }
  mergeStep("emptied");
  if (!unfinished.empty()) {
    throw Error("merge of " + mergedAway + " into " + survivor + " unfinished (" + unfinished +
                "); the next use finishes it");
  }
  // A failed archive keeps the marker: the next use tries the whole merge again.
  if (!archiveSpace(workspace, mergedAway, survivor)) {
    throw Error("merge of " + mergedAway + " into " + survivor +
                " unfinished (its folder not archived); the next use finishes it");
  }
  mergeStep("archived");
  removeMarker(mergeMarkerPath(workspace));
  return report;
}

SpaceMaintenance::RefileReport SpaceMaintenance::refileCommitment(
    const std::string& description, const std::string& from, const std::string& to,
    const Workspace& workspace, MemoryStore& store, bool reattributeJournal) {
  requireId(from);
  requireId(to);
  if (from == to) throw MaintenanceError::sameSpace();
  RefileReport report(description, from, to);

  const auto source = readOrEmpty(store, from);
  const auto found = std::find_if(source.begin(), source.end(), [&](const StoredCommitment& c) {
    return c.description == description;
  });
  if (found == source.end()) return report;
  const StoredCommitment commitment = *found;

  // Target first: until the source lets go, the commitment is in both places.
  ensureTarget(workspace, to);
  store.addCommitments(to, {commitment});
  try {
    store.removeCommitments(from, {commitment});
  } catch (const std::exception& e) {
    log("spaces", "refiled an item to " + to + " but it stays in " + from + ": " + e.what());
    throw;
  }
  report.moved = true;

  report.ledgerKeysMigrated = RejectionLedger(workspace).migrate(description, from, to) +
                              ResolutionLedger(workspace).migrate(description, from, to);

  constexpr std::string_view kJournalPrefix = "journal:";
  if (reattributeJournal && text::startsWith(commitment.sourceFile, kJournalPrefix)) {
    const std::string day = commitment.sourceFile.substr(kJournalPrefix.size());
    const DayJournal journal(workspace);
    if (DayJournal::isSafeDayKey(day) && fileExists(journal.url(day))) {
      report.journal =
          JournalRewriter::rewrite(journal, std::vector<std::string>{day}, reattribute(from, to));
    }
  }
  return report;
}

SpaceMaintenance::EditReport SpaceMaintenance::editCommitment(const std::string& space,
                                                              const std::string& from,
                                                              const std::string& to,
                                                              const Workspace& workspace,
                                                              MemoryStore& store) {
  requireId(space);
  EditReport report(space);
  if (from == to || isBlank(from) || isBlank(to)) return report;

  const auto current = readOrEmpty(store, space);
  if (std::none_of(current.begin(), current.end(),
                   [&](const StoredCommitment& c) { return c.description == from; })) {
    return report;
  }
  // One locked read-modify-write: commitments added meanwhile, by this process or another,
  // stay.
  const bool found =
      store.updateCommitments(space, [&](std::vector<StoredCommitment>& commitments) {
        const auto it =
            std::find_if(commitments.begin(), commitments.end(),
                         [&](const StoredCommitment& c) { return c.description == from; });
        if (it != commitments.end()) it->description = to;
      });
  if (!found) return report;

  Workspace::rewrite(workspace.spaceDir(space) / "MEMORY.md",
                     [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
                       report.memoryLinesUpdated = 0;
                       // Line by line: a bad byte elsewhere stops no rewording.
                       if (!bytes) return std::nullopt;
                       auto lines = text::split(*bytes, "\n");
                       for (auto& line : lines) {
                         if (!text::startsWith(line, "- ")) continue;
                         if (auto changed = replaceWhole(line, from, to)) {
                           line = std::move(*changed);
                           ++report.memoryLinesUpdated;
                         }
                       }
                       if (report.memoryLinesUpdated == 0) return std::nullopt;
                       return text::join(lines, "\n");
                     });

  report.ledgerKeysMigrated = RejectionLedger(workspace).rekeyDescription(space, from, to) +
                              ResolutionLedger(workspace).rekeyDescription(space, from, to);
  report.edited = true;
  return report;
}

}  // namespace lumo
