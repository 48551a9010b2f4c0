#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/ui-models/InspectorBuilder.hpp"
#include "kit/ui-models/InspectorOps.hpp"

namespace lumo {

// The model behind the Brain Inspector window: the rail, the facts of the selection, the
// runs of one journal day and the egress ledger, with the operator's selection, search
// and day. Every correction goes through `ops`; afterwards the lists are read again from
// the store and files, which are the truth. Nothing else is kept between refreshes.
class InspectorViewModel {
 public:
  // `ops` defaults to LiveInspectorOps over the same workspace and store; `journal` to the
  // workspace's day journal with the codec installed now.
  InspectorViewModel(Workspace workspace, std::shared_ptr<MemoryStore> store,
                     std::shared_ptr<InspectorOps> ops, std::optional<DayJournal> journal,
                     std::shared_ptr<EgressLedgerReading> egressSeam, std::string today,
                     ProvenanceFunction provenance = {});

  // "yyyy-MM-dd" of `now` in the local time zone: the default audit day.
  static std::string todayString(TimePoint now);

  const Workspace& workspace() const { return workspace_; }
  const std::vector<SpaceRow>& spaces() const { return spaces_; }
  const std::vector<FactRow>& facts() const { return facts_; }
  const std::vector<AuditRow>& auditRows() const { return auditRows_; }
  const std::vector<EgressRow>& egressRows() const { return egressRows_; }

  // Setting a different value rebuilds what depends on it; the same value does nothing.
  const std::optional<std::string>& selectedSpace() const { return selectedSpace_; }
  void setSelectedSpace(std::optional<std::string> space);
  const std::string& searchText() const { return searchText_; }
  void setSearchText(std::string text);
  const std::string& auditDay() const { return auditDay_; }
  void setAuditDay(std::string day);

  // Replaceable seams; the next refresh uses them.
  void setOps(std::shared_ptr<InspectorOps> ops) { ops_ = std::move(ops); }
  void setJournal(DayJournal journal) { journal_ = std::move(journal); }
  void setEgressSeam(std::shared_ptr<EgressLedgerReading> seam) { egressSeam_ = std::move(seam); }
  const std::shared_ptr<EgressLedgerReading>& egressSeam() const { return egressSeam_; }
  void setProvenance(ProvenanceFunction provenance) { provenance_ = std::move(provenance); }

  // Corrections: each rebuilds every list afterwards, whatever the outcome.
  SpaceMaintenance::EditReport editFact(const std::string& space, const std::string& from,
                                        const std::string& to);
  // A commitment row is erased everywhere its wording is kept; a memory-only row is
  // erased as that exact line. All zeros, nothing called, while a forget is under way.
  PurgeReport deleteFact(const FactRow& row);
  // The forget of a commitment row scrubs every snapshot too, which takes seconds over a
  // year of them, so a window runs it off its own thread in three steps: beginForget here
  // (marks it under way; nullopt for a memory-only row or while one is under way), the
  // job it returns (on any thread: it holds the ops and the row, never this model), then
  // endForget here (clears the mark, rebuilds every list). While it is under way every
  // other correction that rewrites what the forget rewrites (an edit, a delete, a refile, a
  // merge) is refused and calls nothing; the lists may be read and refreshed meanwhile.
  std::optional<std::function<PurgeReport()>> beginForget(const FactRow& row);
  void endForget();
  bool forgetting() const { return forgetting_; }
  // nullopt without calling anything for a memory-only row.
  std::optional<SpaceMaintenance::RefileReport> refileFact(const FactRow& row,
                                                           const std::string& to);
  // Moves the selection to the survivor when the merged-away space was selected and the
  // merge ran. nullopt when it was refused or failed: the selection stays, and
  // mergeRefusal() says why (empty after a merge that ran).
  std::optional<SpaceMaintenance::MergeReport> mergeSpace(const std::string& mergedAway,
                                                          const std::string& survivor);
  const std::string& mergeRefusal() const { return mergeRefusal_; }
  bool setCloudPolicy(const std::string& space, CloudPolicy policy);

  // Drops the run from the audit day's file; rebuilds the audit list.
  bool forgetRun(const AuditRow& row);
  // A seam that cannot verify counts as verified. Reads and checks the whole ledger.
  bool verifyEgressChain() const;
  // The verdict on the chain as the last egress refresh read it (one read for both).
  bool egressVerdict() const { return egressVerdict_; }
  SidecarPayload payload(const EgressLedgerEntry& entry) const;
  bool sidecarOnDisk(const EgressLedgerEntry& entry) const;
  // Purges every retained payload of the entry's space; 0 without a space or a seam
  // that can purge. Rebuilds the egress list when the seam was called.
  int purgeEgress(const EgressLedgerEntry& entry);

  void refreshAll();
  void refreshFacts();
  void refreshAudit();
  void refreshEgress();

 private:
  Workspace workspace_;
  std::shared_ptr<MemoryStore> store_;
  std::shared_ptr<InspectorOps> ops_;
  DayJournal journal_;
  std::shared_ptr<EgressLedgerReading> egressSeam_;
  ProvenanceFunction provenance_;

  std::vector<SpaceRow> spaces_;
  std::vector<FactRow> facts_;
  std::vector<AuditRow> auditRows_;
  std::vector<EgressRow> egressRows_;
  bool egressVerdict_ = true;
  std::optional<std::string> selectedSpace_;
  std::string searchText_;
  std::string auditDay_;
  std::string mergeRefusal_;
  bool forgetting_ = false;
};

}  // namespace lumo
