#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Error.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/JournalRewriter.hpp"

namespace lumo {

// The operator's corrections of how records are filed: folding one space into another,
// moving one commitment to another space, rewording one commitment. Each carries the
// change through every record that names the space or the commitment (store, notes,
// review queue, signals, decision ledgers, day journals). Synchronous; no lock covers a
// whole operation, each file is changed under its own lock. Ids, never display names:
// every id is checked with Workspace::isValidSpaceId (lumo::Error otherwise).
class SpaceMaintenance {
 public:
  // The refusals of merge and refile; anything else that aborts is the store's or the
  // file system's own error.
  class MaintenanceError : public Error {
   public:
    enum class Kind { noSuchSpace, sameSpace, forgetPending };

    static MaintenanceError noSuchSpace(std::string spaceID);
    static MaintenanceError sameSpace();
    // A forget of the space (empty: a forget record that does not read) is not finished.
    static MaintenanceError forgetPending(std::string spaceID);

    Kind kind() const { return kind_; }
    // The missing space's id; empty for sameSpace.
    const std::string& spaceID() const { return spaceID_; }
    bool operator==(const MaintenanceError& other) const {
      return kind_ == other.kind_ && (kind_ == Kind::sameSpace || spaceID_ == other.spaceID_);
    }

   private:
    MaintenanceError(Kind kind, std::string spaceID, const std::string& what);
    Kind kind_;
    std::string spaceID_;
  };

  struct MergeReport {
    std::string survivor;
    std::string mergedAway;
    int commitmentsMoved = 0;
    int commitmentsDeduped = 0;
    int memoryLinesMoved = 0;
    int pendingMoved = 0;
    bool signalsMerged = false;
    int rejectionsRekeyed = 0;
    int resolutionsRekeyed = 0;
    JournalRewriter::Report journal;  // the day journal only, not the promise journal

    MergeReport(std::string survivor, std::string mergedAway)
        : survivor(std::move(survivor)), mergedAway(std::move(mergedAway)) {}
    // "merged <away> → <survivor>: 1 commitments (+1 deduped), …": words never pluralised.
    std::string render() const;
    bool operator==(const MergeReport&) const = default;
  };

  struct RefileReport {
    std::string description;
    std::string from;
    std::string to;
    bool moved = false;
    int ledgerKeysMigrated = 0;
    JournalRewriter::Report journal;

    RefileReport(std::string description, std::string from, std::string to)
        : description(std::move(description)), from(std::move(from)), to(std::move(to)) {}
    bool operator==(const RefileReport&) const = default;
  };

  struct EditReport {
    std::string space;
    bool edited = false;
    int memoryLinesUpdated = 0;
    int ledgerKeysMigrated = 0;

    explicit EditReport(std::string space) : space(std::move(space)) {}
    bool operator==(const EditReport&) const = default;
  };

  // Folds `mergedAway` into `survivor` (created when missing): commitments (near-duplicates
  // of the same direction collapse), "- " notes lines, staged items, signals (union),
  // rejection and resolution keys, and the runs of both day journals. The merged-away
  // folder is then moved, whole, to agent/merged/<id>-<UTC stamp>/ (naming the survivor
  // in ".merged-into"), so notes prose and files nothing could carry outlive the merge;
  // forgetting the survivor erases the archive. Snooze and policy ledgers, the trace
  // and the staged-block ledger keep the old id.
  //
  // Before the first record moves, agent/merge-pending.json names both spaces; it goes
  // after the archive. A merge interrupted in between (killed, crashed) is finished by the
  // next merge before its own work, or by finishInterruptedMerge; every step is safe to
  // run twice. Merges of one workspace run one at a time (the marker's lock).
  //
  // Refused (MaintenanceError forgetPending) while a forget of either space is unfinished:
  // the forget, finished later, would erase what the merge carried in, or leave behind what
  // it carried out.
  static MergeReport merge(const std::string& survivor, const std::string& mergedAway,
                           const Workspace& workspace, MemoryStore& store);
  // Finishes the merge a marker names; nullopt when none was pending (or its folder was
  // already archived, when only the marker goes). A marker that names no two spaces is
  // set aside. Throws what merge throws.
  static std::optional<MergeReport> finishInterruptedMerge(const Workspace& workspace,
                                                           MemoryStore& store);
  static std::filesystem::path mergeMarkerPath(const Workspace& workspace);
  // Called after each step of a merge with its name ("marked", "commitments", "notes",
  // "staged", "signals", "ledgers", "journal", "emptied", "archived"), so a test can stop
  // a merge at every boundary. Process-wide; none by default.
  static void setMergeStepHook(std::function<void(std::string_view)> hook);

  // Moves the first commitment of `from` with exactly this description to `to` (created
  // when missing), with its ledger keys and, when `reattributeJournal` and the commitment
  // came from a journal day, that day's runs of `from`. The target is written before the
  // source: a failure leaves the commitment in both places, never in neither.
  static RefileReport refileCommitment(const std::string& description, const std::string& from,
                                       const std::string& to, const Workspace& workspace,
                                       MemoryStore& store, bool reattributeJournal);

  // Rewords the first commitment of the space described `from`, with its ledger keys and
  // the notes lines that name it as a whole word ("call Ann" never rewrites "call Anna").
  // Equal, empty or blank wordings change nothing.
  static EditReport editCommitment(const std::string& space, const std::string& from,
                                   const std::string& to, const Workspace& workspace,
                                   MemoryStore& store);

  // The merge archives (agent/merged/<id>-<stamp>/) that hold `id`'s records: its own,
  // and those of every space merged into it, directly or through another merge. Real
  // folders only; a link there is never listed.
  static std::vector<std::filesystem::path> mergeArchives(const Workspace& workspace,
                                                          const std::string& id);

  // The space's MEMORY.md lines as every reader reads them (PersonText: a line that is not
  // UTF-8 dropped, "\r" dropped, empty lines kept); a missing or unreadable file reads as
  // one empty line.
  static std::vector<std::string> memoryLines(const Workspace& workspace, const std::string& id);

 private:
  static std::optional<MergeReport> finishPendingHoldingLock(const Workspace& workspace,
                                                             MemoryStore& store);
  static MergeReport runMerge(const std::string& survivor, const std::string& mergedAway,
                              const Workspace& workspace, MemoryStore& store);
  static std::function<void(std::string_view)>& mergeStepHook();
  static void mergeStep(std::string_view step);
};

}  // namespace lumo
