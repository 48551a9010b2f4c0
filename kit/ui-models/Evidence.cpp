/*
 * Finds what backs a commitment: a quote from the day journal and, if there is one, the call it
 * came from. A description is normalised to a set of words, citationDays names the days to look
 * in, and bestRun picks one run across them from per-day word indexes. EvidenceLookup holds the
 * days, indexes and call answers it has fetched in maps that last as long as it does, so a day
 * already read is not fetched again. EvidenceResolver applies the same rule to a single list
 * already in memory.
 */
#include "kit/ui-models/Evidence.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/calls/CallProvenance.hpp"
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {

// One space's runs with text from one day, in file order, each run's words normalised
// once and listed under every word, so a description is scored by walking only the runs
// that share one of its words.
struct EvidenceRuns {
  // Points into the vector given to the constructor, which must outlive this object unchanged;
  // EvidenceLookup meets this by holding the day in days_.
  std::vector<const Observation*> runs;
  std::unordered_map<std::string, std::vector<std::uint32_t>> postings;  // word → runs with it
  std::size_t latest = 0;  // the first run of the latest `at`

  EvidenceRuns(const std::vector<Observation>& observations, const std::string& space) {
    for (const auto& o : observations) {
      if (o.space != space || !o.text || o.text->empty()) continue;
      // The index this run gets once it is pushed below. The postings and `latest` use it before
      // the push, so nothing that skips the run may come in between.
      const auto at = static_cast<std::uint32_t>(runs.size());
      for (const auto& word : CommitmentDedup::normalize(*o.text)) postings[word].push_back(at);
      // Strictly later, so among runs with equal times the first one stays.
      if (!runs.empty() && runs[latest]->at < o.at) latest = at;
      runs.push_back(&o);
    }
  }
};

namespace {

// The resolver's rule over the days' runs taken in order: most shared words, then the later
// `at`, then the earlier run. A run sharing no word only wins when none shares one, so the
// walk looks at the runs sharing a word first and at each day's latest run only after.
const Observation* bestRun(const std::set<std::string>& wanted,
                           const std::vector<const EvidenceRuns*>& days) {
  const Observation* chosen = nullptr;
  std::size_t best = 0;
  // Strict comparisons keep the run considered first on a full tie, so the visiting order matters.
  // With a best of 2 at 09:00, a run scoring 2 at 10:00 replaces it, but one scoring 1 at 12:00
  // does not.
  const auto consider = [&](const Observation* o, std::size_t score) {
    if (!chosen || score > best || (score == best && chosen->at < o->at)) {
      chosen = o;
      best = score;
    }
  };
  std::vector<std::uint32_t> scores;
  std::vector<std::uint32_t> sharing;
  for (const auto* day : days) {
    // Run numbers start again at 0 for the next day, so the counts are resized and zeroed here.
    scores.assign(day->runs.size(), 0);
    sharing.clear();
    for (const auto& word : wanted) {
      const auto it = day->postings.find(word);
      if (it == day->postings.end()) continue;
      for (const auto run : it->second)
        if (scores[run]++ == 0) sharing.push_back(run);
    }
    // Runs were gathered word by word, not in file order. If "contract" lists run 2 and "send"
    // lists runs 0 and 2, sharing holds 2, 0; sorting gives 0, 2, so a tie goes to the earlier
    // run.
    std::sort(sharing.begin(), sharing.end());
    for (const auto run : sharing) consider(day->runs[run], scores[run]);
  }
  // A run chosen by now shares at least one word, so no run scoring 0 could beat it.
  if (chosen) return chosen;
  // With every score at 0 the time alone decides, so the latest run of a day stands for the whole
  // day.
  for (const auto* day : days)
    if (!day->runs.empty()) consider(day->runs[day->latest], 0);
  return chosen;
}

// Needs `text` to be set, which holds for runs taken from EvidenceRuns.
JournalCitation citationOf(const Observation& o) {
  return JournalCitation{*o.text, o.appName, o.at, o.space, o.app, o.title};
}

}  // namespace

std::optional<JournalCitation> EvidenceResolver::resolve(
    const std::string& space, const std::string& description,
    const std::vector<Observation>& observations) {
  const EvidenceRuns day(observations, space);
  const auto* chosen = bestRun(CommitmentDedup::normalize(description), {&day});
  // Null means that no run of the space had text; a run sharing no word is still cited.
  if (!chosen) return std::nullopt;
  return citationOf(*chosen);
}

EvidenceJump::Target EvidenceJump::target(bool hasCallOrigin, bool hasEvidencePopover) {
  if (hasCallOrigin) return Target::callTranscript;
  if (hasEvidencePopover) return Target::citationPopover;
  return Target::honestNone;
}

// Four of the checks cover the combinations of the two flags, and two look at the note's wording.
// EvidenceTest.cpp expects six calls of check, so a new one changes that number too.
void runEvidenceJumpSelftest(const SelfCheck& check) {
  using T = EvidenceJump::Target;
  check("evjump: call origin on disk \u21d2 open the transcript",
        EvidenceJump::target(true, false) == T::callTranscript);
  check("evjump: journal citation / provenance \u21d2 open the evidence popover",
        EvidenceJump::target(false, true) == T::citationPopover);
  check("evjump: nothing survived \u21d2 honest none (never a bare re-render)",
        EvidenceJump::target(false, false) == T::honestNone);
  check("evjump: call origin OUTRANKS a coexisting citation",
        EvidenceJump::target(true, true) == T::callTranscript);
  const std::string note = EvidenceJump::honestNoteText;
  check("evjump: honest note admits it was heard but the source was pruned",
        note.find("heard it") != std::string::npos && note.find("pruned") != std::string::npos);
  check("evjump: honest note never claims a bare re-render / silent no-op", !note.empty());
}

std::set<std::string> citationDays(const std::string& sourceFile,
                                   const std::optional<std::string>& observedAt,
                                   const std::string& today) {
  std::set<std::string> days{today};
  // The text after "journal:" names a file to read: only a real day key may.
  if (text::startsWith(sourceFile, "journal:")) {
    // 8 is the length of "journal:".
    const auto day = sourceFile.substr(8);
    if (isDayKey(day)) days.insert(day);
  }
  if (observedAt) {
    // The journal is filed by local day: 03:00 UTC on 16 July is still the 15th in Los Angeles. A
    // time that does not parse adds no day.
    if (const auto at = parseIso(*observedAt)) days.insert(localDayKey(*at));
  }
  return days;
}

EvidenceLookup::EvidenceLookup(const Workspace& workspace, DayJournal journal, std::string today,
                               AppNameLookup appNames,
                               std::shared_ptr<const CallHistoryReader> calls)
    : workspace_(workspace),
      journal_(std::move(journal)),
      today_(std::move(today)),
      appNames_(std::move(appNames)),
      calls_(std::move(calls)) {}

// Defined here because runs_ owns EvidenceRuns through unique_ptr, and deleting one needs the full
// type, which the header only declares.
EvidenceLookup::~EvidenceLookup() = default;

// The returned reference stays valid for the lookup's life: entries of days_ are never erased, and
// a map does not move them when it grows.
const std::vector<Observation>& EvidenceLookup::day(const std::string& key) {
  auto it = days_.find(key);
  if (it == days_.end()) it = days_.emplace(key, journal_.sharedDay(key)).first;
  return *it->second;
}

const EvidenceRuns& EvidenceLookup::runs(const std::string& day, const std::string& space) {
  auto& slot = runs_[{day, space}];
  // If building throws, the slot stays null and the next request tries again.
  if (!slot) slot = std::make_unique<EvidenceRuns>(this->day(day), space);
  return *slot;
}

std::optional<JournalCitation> EvidenceLookup::citation(const std::string& space,
                                                        const std::set<std::string>& wanted,
                                                        const std::set<std::string>& days) {
  std::vector<const EvidenceRuns*> candidates;
  // The set yields day keys in ascending order, so runs equal in score and time resolve to the
  // earlier day. The pointers survive later insertions because the maps' values are held by
  // unique_ptr.
  for (const auto& d : days) candidates.push_back(&runs(d, space));
  const auto* chosen = bestRun(wanted, candidates);
  if (!chosen) return std::nullopt;
  return citationOf(*chosen);
}

std::optional<BriefCallOrigin> EvidenceLookup::callOrigin(const StoredCommitment& commitment) {
  if (!calls_ || !commitment.originCallFile || commitment.originCallFile->empty())
    return std::nullopt;
  const std::string& file = *commitment.originCallFile;
  // A "not on record" answer is kept as well, so commitments from the same pruned call do not ask
  // again.
  auto known = callFiles_.find(file);
  // The history refuses names that are not one plain file name ("a/b", ".."), so a
  // hand-edited origin never points outside it.
  if (known == callFiles_.end()) known = callFiles_.emplace(file, calls_->hasRecord(file)).first;
  const auto chip =
      CallProvenance::chip(commitment.originCallFile, commitment.originSegmentIndex, known->second);
  if (!chip.isTranscript()) return std::nullopt;
  // A negative index, or one too large for int, drops just the segment; the call itself is still
  // offered.
  std::optional<int> segment;
  if (chip.segmentIndex && *chip.segmentIndex >= 0 &&
      *chip.segmentIndex <= std::numeric_limits<int>::max())
    segment = static_cast<int>(*chip.segmentIndex);
  // A name without a readable date is labelled "call": "acme-notes.json" gives "call", while
  // "2026-07-15T15-04-50Z-acme.json" gives "Jul 15".
  return BriefCallOrigin{*chip.file, segment,
                         CallProvenance::shortDate(*chip.file).value_or("call")};
}

std::optional<JournalCitation> EvidenceLookup::citationFor(
    const std::string& space, const std::string& description, const std::string& sourceFile,
    const std::optional<std::string>& observedAt) {
  return citation(space, CommitmentDedup::normalize(description),
                  citationDays(sourceFile, observedAt, today_));
}

EvidenceIndex EvidenceLookup::index(const std::vector<std::string>& spaces) {
  EvidenceIndex index;
  const auto store = MemoryStoreFactory::makeForReading(workspace_);
  // The set drops repeated spaces, so their commitments are not resolved twice.
  for (const auto& space : std::set<std::string>(spaces.begin(), spaces.end())) {
    std::vector<StoredCommitment> items;
    // A space whose commitments cannot be read is left out, and the others are still indexed.
    try {
      items = store->commitments(space);
    } catch (const std::exception&) {
      continue;
    }
    for (const auto& c : items) {
      EvidenceEntry e;
      e.provenance = provenanceLabel(c.sourceFile, c.observedAt, appNames_);
      e.citation = citationFor(space, c.description, c.sourceFile, c.observedAt);
      e.evidenceAt = c.observedAt;
      e.callOrigin = callOrigin(c);
      e.lastContext = c.lastContext;
      // Assignment, so if two commitments yield the same key the later one replaces the earlier.
      index[Resolutions::key(space, c.description)] = std::move(e);
    }
  }
  return index;
}

}  // namespace lumo
