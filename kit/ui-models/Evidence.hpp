#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/calls/CallHistoryReader.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/BriefItem.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/JournalCitation.hpp"
#include "kit/perception/Observation.hpp"
#include "kit/ui-models/EveningReceipt.hpp"
#include "kit/ui-models/SelfCheck.hpp"

namespace lumo {

// Picks, among a day's captured observations, the one that best supports a commitment.
struct EvidenceResolver {
  // Candidates: observations of the space with text. Most shared words wins, then the
  // later `at`, then input order; there is no minimum.
  static std::optional<JournalCitation> resolve(const std::string& space,
                                                const std::string& description,
                                                const std::vector<Observation>& observations);
};

// What opening a row's evidence does.
struct EvidenceJump {
  enum class Target { callTranscript, citationPopover, honestNone };
  static constexpr const char* honestNoteText =
      "No captured evidence for this yet \u2014 Lumo heard it, but the source was pruned.";
  // A call origin outranks a citation.
  static Target target(bool hasCallOrigin, bool hasEvidencePopover);
};

void runEvidenceJumpSelftest(const SelfCheck& check);

// Which journal days may hold a commitment's evidence: the "journal:" day (only a real day
// key), the local day it was observed, and today.
std::set<std::string> citationDays(const std::string& sourceFile,
                                   const std::optional<std::string>& observedAt,
                                   const std::string& today);

// The evidence behind one commitment.
struct EvidenceEntry {
  std::optional<std::string> provenance;
  std::optional<JournalCitation> citation;
  std::optional<std::string> evidenceAt;
  std::optional<BriefCallOrigin> callOrigin;
  std::optional<LastContext> lastContext;
  bool operator==(const EvidenceEntry&) const = default;
};
using EvidenceIndex = std::map<std::string, EvidenceEntry>;  // by commitment key

// One space's runs of one day, prepared for resolving many descriptions (defined with
// the lookup).
struct EvidenceRuns;

// Reads each journal day at most once per lookup run, normalises each run's text at most
// once per run, and asks the call history about each call file at most once; for a worker
// thread (it touches only files and its own values).
class EvidenceLookup {
 public:
  // Without a call history no commitment gets a call origin.
  EvidenceLookup(const Workspace& workspace, DayJournal journal, std::string today,
                 AppNameLookup appNames, std::shared_ptr<const CallHistoryReader> calls = nullptr);
  ~EvidenceLookup();
  EvidenceLookup(const EvidenceLookup&) = delete;
  EvidenceLookup& operator=(const EvidenceLookup&) = delete;
  // The citation of one staged proposal.
  std::optional<JournalCitation> citationFor(const std::string& space,
                                             const std::string& description,
                                             const std::string& sourceFile,
                                             const std::optional<std::string>& observedAt);
  // Every stored commitment of the spaces (the JSON file store).
  EvidenceIndex index(const std::vector<std::string>& spaces);
  int daysRead() const { return static_cast<int>(days_.size()); }
  int callFilesChecked() const { return static_cast<int>(callFiles_.size()); }

 private:
  const std::vector<Observation>& day(const std::string& key);
  const EvidenceRuns& runs(const std::string& day, const std::string& space);
  std::optional<JournalCitation> citation(const std::string& space,
                                          const std::set<std::string>& wanted,
                                          const std::set<std::string>& days);
  std::optional<BriefCallOrigin> callOrigin(const StoredCommitment& commitment);

  Workspace workspace_;
  DayJournal journal_;
  std::string today_;
  AppNameLookup appNames_;
  std::shared_ptr<const CallHistoryReader> calls_;
  std::map<std::string, std::shared_ptr<const std::vector<Observation>>> days_;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<EvidenceRuns>> runs_;  // day, space
  std::map<std::string, bool> callFiles_;  // file name → on record
};

}  // namespace lumo
