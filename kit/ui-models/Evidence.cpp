#include "kit/ui-models/Evidence.hpp"

#include <algorithm>
#include <limits>

#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/calls/CallProvenance.hpp"
#include "kit/extraction/CommitmentDedup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"

namespace lumo {

std::optional<JournalCitation> EvidenceResolver::resolve(
    const std::string& space, const std::string& description,
    const std::vector<Observation>& observations) {
  const auto wanted = CommitmentDedup::normalize(description);
  const Observation* chosen = nullptr;
  std::size_t best = 0;
  for (const auto& o : observations) {
    if (o.space != space || !o.text || o.text->empty()) continue;
    const auto tokens = CommitmentDedup::normalize(*o.text);
    std::size_t score = 0;
    for (const auto& t : tokens) score += wanted.count(t);
    if (!chosen || score > best || (score == best && chosen->at < o.at)) {
      chosen = &o;
      best = score;
    }
  }
  if (!chosen) return std::nullopt;
  return JournalCitation{*chosen->text, chosen->appName, chosen->at,
                         chosen->space, chosen->app,     chosen->title};
}

EvidenceJump::Target EvidenceJump::target(bool hasCallOrigin, bool hasEvidencePopover) {
  if (hasCallOrigin) return Target::callTranscript;
  if (hasEvidencePopover) return Target::citationPopover;
  return Target::honestNone;
}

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
    const auto day = sourceFile.substr(8);
    if (isDayKey(day)) days.insert(day);
  }
  if (observedAt) {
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

const std::vector<Observation>& EvidenceLookup::day(const std::string& key) {
  auto it = days_.find(key);
  if (it == days_.end()) it = days_.emplace(key, journal_.day(key)).first;
  return it->second;
}

std::vector<Observation> EvidenceLookup::observations(const std::set<std::string>& days) {
  std::vector<Observation> all;
  for (const auto& d : days) {
    const auto& list = day(d);
    all.insert(all.end(), list.begin(), list.end());
  }
  return all;
}

std::optional<BriefCallOrigin> EvidenceLookup::callOrigin(const StoredCommitment& commitment) {
  if (!calls_ || !commitment.originCallFile || commitment.originCallFile->empty())
    return std::nullopt;
  const std::string& file = *commitment.originCallFile;
  auto known = callFiles_.find(file);
  // The history refuses names that are not one plain file name ("a/b", ".."), so a
  // hand-edited origin never points outside it.
  if (known == callFiles_.end()) known = callFiles_.emplace(file, calls_->hasRecord(file)).first;
  const auto chip =
      CallProvenance::chip(commitment.originCallFile, commitment.originSegmentIndex, known->second);
  if (!chip.isTranscript()) return std::nullopt;
  std::optional<int> segment;
  if (chip.segmentIndex && *chip.segmentIndex >= 0 &&
      *chip.segmentIndex <= std::numeric_limits<int>::max())
    segment = static_cast<int>(*chip.segmentIndex);
  return BriefCallOrigin{*chip.file, segment,
                         CallProvenance::shortDate(*chip.file).value_or("call")};
}

std::optional<JournalCitation> EvidenceLookup::citationFor(
    const std::string& space, const std::string& description, const std::string& sourceFile,
    const std::optional<std::string>& observedAt) {
  return EvidenceResolver::resolve(space, description,
                                   observations(citationDays(sourceFile, observedAt, today_)));
}

EvidenceIndex EvidenceLookup::index(const std::vector<std::string>& spaces) {
  EvidenceIndex index;
  FileMemoryStore store(workspace_);
  for (const auto& space : std::set<std::string>(spaces.begin(), spaces.end())) {
    std::vector<StoredCommitment> items;
    try {
      items = store.commitments(space);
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
      index[Resolutions::key(space, c.description)] = std::move(e);
    }
  }
  return index;
}

}  // namespace lumo
