/*
 * Holds the inspector's state: the rail, the facts, the audit rows and the egress rows, each a
 * snapshot built from the workspace, store, journal or ledger. Changes to facts, spaces and
 * policies go through the operations seam, while forgetting a run goes to the journal and purging
 * to the egress seam; the affected snapshots are then reread, not patched. A flag marks a fact
 * being forgotten, and while it is set, edits, refiles, merges and further deletions are turned
 * down.
 */
#include "kit/ui-models/InspectorViewModel.hpp"

#include "kit/ui-models/InspectorText.hpp"

namespace lumo {

InspectorViewModel::InspectorViewModel(Workspace workspace, std::shared_ptr<MemoryStore> store,
                                       std::shared_ptr<InspectorOps> ops,
                                       std::optional<DayJournal> journal,
                                       std::shared_ptr<EgressLedgerReading> egressSeam,
                                       std::string today, ProvenanceFunction provenance)
    : workspace_(std::move(workspace)),
      store_(std::move(store)),
      ops_(ops ? std::move(ops) : std::make_shared<LiveInspectorOps>(workspace_, store_)),
      journal_(journal ? std::move(*journal) : DayJournal(workspace_)),
      egressSeam_(egressSeam ? std::move(egressSeam) : std::make_shared<EmptyEgressLedger>()),
      provenance_(std::move(provenance)),
      auditDay_(std::move(today)) {
  refreshAll();
}

std::string InspectorViewModel::todayString(TimePoint now) { return localDayKey(now); }

void InspectorViewModel::setSelectedSpace(std::optional<std::string> space) {
  // An unchanged value returns early and spares a reread of the files; the two setters below do
  // the same.
  if (space == selectedSpace_) return;
  selectedSpace_ = std::move(space);
  refreshFacts();
}

void InspectorViewModel::setSearchText(std::string text) {
  if (text == searchText_) return;
  searchText_ = std::move(text);
  refreshFacts();
}

void InspectorViewModel::setAuditDay(std::string day) {
  if (day == auditDay_) return;
  auditDay_ = std::move(day);
  refreshAudit();
}

SpaceMaintenance::EditReport InspectorViewModel::editFact(const std::string& space,
                                                          const std::string& from,
                                                          const std::string& to) {
  // The operations are not called; the caller gets a report that carries the space and nothing
  // else.
  if (forgetting_) return SpaceMaintenance::EditReport(space);
  auto report = ops_->editFact(space, from, to);
  refreshAll();
  return report;
}

PurgeReport InspectorViewModel::deleteFact(const FactRow& row) {
  if (forgetting_) return {};
  if (row.kind == FactRow::Kind::memoryOnly) {
    auto report = ops_->deleteMemoryLine(row.space, row.description);
    refreshAll();
    return report;
  }
  // Always holds a job here, since both cases in which beginForget declines were ruled out above.
  auto job = beginForget(row);
  auto report = (*job)();
  endForget();
  return report;
}

// Lets a caller run the slow part separately: the returned job does the deletion, and endForget
// must follow it, because the flag stays set and blocks other changes until then.
std::optional<std::function<PurgeReport()>> InspectorViewModel::beginForget(const FactRow& row) {
  if (forgetting_ || row.kind == FactRow::Kind::memoryOnly) return std::nullopt;
  forgetting_ = true;
  // Captures copies and a shared hold on the operations, not this object or the row, so the job
  // does not depend on either staying alive.
  return [ops = ops_, space = row.space, description = row.description] {
    return ops->deleteFact(space, description);
  };
}

void InspectorViewModel::endForget() {
  forgetting_ = false;
  refreshAll();
}

std::optional<SpaceMaintenance::RefileReport> InspectorViewModel::refileFact(
    const FactRow& row, const std::string& to) {
  if (!row.refileable() || forgetting_) return std::nullopt;
  // The row may be an element of facts_, which the refresh replaces, so it is read only before
  // that.
  auto report = ops_->refileFact(row.description, row.space, to);
  refreshAll();
  return report;
}

std::optional<SpaceMaintenance::MergeReport> InspectorViewModel::mergeSpace(
    const std::string& mergedAway, const std::string& survivor) {
  if (forgetting_) {
    mergeRefusal_ = InspectorText::mergeDuringForget;
    return std::nullopt;
  }
  auto outcome = ops_->mergeSpace(mergedAway, survivor);
  // A success clears the reason left by an earlier refusal.
  mergeRefusal_ = outcome.report ? "" : std::move(outcome.refusal);
  // The selection moves before the refresh; otherwise the facts would be read for a space that no
  // longer exists.
  if (outcome.report && selectedSpace_ == mergedAway) selectedSpace_ = survivor;
  refreshAll();
  return outcome.report;
}

bool InspectorViewModel::setCloudPolicy(const std::string& space, CloudPolicy policy) {
  const bool written = ops_->setCloudPolicy(space, policy);
  refreshAll();
  return written;
}

bool InspectorViewModel::forgetRun(const AuditRow& row) {
  // The run is looked up in the day now shown, so the row has to come from that day.
  const bool forgotten = journal_.forgetRun(auditDay_, row.at, row.until, row.app, row.title);
  refreshAudit();
  return forgotten;
}

bool InspectorViewModel::verifyEgressChain() const {
  const auto* verifying = dynamic_cast<const EgressChainVerifying*>(egressSeam_.get());
  // A seam without this interface has no chain to check and counts as verified.
  return verifying == nullptr || verifying->verifyChain();
}

SidecarPayload InspectorViewModel::payload(const EgressLedgerEntry& entry) const {
  return egressSeam_->payload(entry.hash);
}

bool InspectorViewModel::sidecarOnDisk(const EgressLedgerEntry& entry) const {
  return egressSeam_->sidecarOnDisk(entry.hash);
}

int InspectorViewModel::purgeEgress(const EgressLedgerEntry& entry) {
  auto* purging = dynamic_cast<EgressSidecarPurging*>(egressSeam_.get());
  if (!entry.space || purging == nullptr) return 0;
  // Purging works by space, not by entry, so the count can exceed one.
  const int purged = purging->purge(std::set<std::string>{*entry.space});
  refreshEgress();
  return purged;
}

void InspectorViewModel::refreshAll() {
  auto rail = InspectorBuilder::rail(workspace_, *store_);
  // The facts reuse the rail just built, so its rows may be moved out only after this call.
  facts_ = InspectorBuilder::filter(
      InspectorBuilder::factRows(selectedSpace_, workspace_, *store_, provenance_, &rail),
      searchText_);
  spaces_ = std::move(rail.rows);
  refreshAudit();
  refreshEgress();
}

void InspectorViewModel::refreshFacts() {
  facts_ = InspectorBuilder::filter(
      InspectorBuilder::factRows(selectedSpace_, workspace_, *store_, provenance_), searchText_);
}

void InspectorViewModel::refreshAudit() {
  auditRows_ = InspectorBuilder::auditRows(auditDay_, journal_);
}

void InspectorViewModel::refreshEgress() {
  if (const auto* ledger = dynamic_cast<const EgressLedger*>(egressSeam_.get())) {
    // One reading supplies both the entries and the verdict, so the two describe the same state of
    // the ledger. Other seams are asked for them separately below.
    auto reading = ledger->readVerified();
    egressRows_ = InspectorBuilder::egressRows(std::move(reading.entries), workspace_);
    egressVerdict_ = reading.verified;
    return;
  }
  egressRows_ = InspectorBuilder::egressRows(*egressSeam_, workspace_);
  egressVerdict_ = verifyEgressChain();
}

}  // namespace lumo
