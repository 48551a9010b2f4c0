/*
 * Builds the rows an inspector lists: spaces, the facts held in each, a day's observations and the
 * egress entries. One pass over the spaces gives a rail, which holds both the space rows and the
 * commitments read for them; passing that rail to the fact rows spares a second read of the store.
 * Facts come from two sources, stored commitments and memory lines that no commitment backs.
 * Nothing is kept between calls, so rows show the state at the time they were built.
 */
#include "kit/ui-models/InspectorBuilder.hpp"

#include <algorithm>
#include <map>
#include "kit/base/Text.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace lumo {
namespace {

// A space whose records cannot be read lists none.
std::vector<StoredCommitment> readable(MemoryStore& store, const std::string& space) {
  // One space that throws would otherwise end the whole listing and take the other spaces' rows
  // with it.
  try {
    return store.commitments(space);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::vector<SpaceRow> InspectorBuilder::spaceRows(const Workspace& workspace, MemoryStore& store) {
  return rail(workspace, store).rows;
}

InspectorBuilder::Rail InspectorBuilder::rail(const Workspace& workspace, MemoryStore& store) {
  Rail rail;
  for (const auto& listing : workspace.listSpaces()) {
    SpaceRow row;
    row.id = listing.id;
    row.display = workspace.spaceDisplay(listing.id);
    row.role = listing.role;
    row.policy = listing.policy;
    row.memoryLineCount = listing.memoryLines;
    auto records = readable(store, listing.id);
    // Counted before the move below, which empties the local vector.
    row.commitmentCount = static_cast<int>(records.size());
    rail.records[listing.id] = std::move(records);
    rail.rows.push_back(std::move(row));
  }
  return rail;
}

std::vector<std::string> InspectorBuilder::memoryOnlyLines(
    const std::string& space, const Workspace& workspace,
    const std::vector<StoredCommitment>& commitments) {
  if (!Workspace::isValidSpaceId(space)) return {};
  std::vector<std::string> lines;
  for (auto& line : SpaceMaintenance::memoryLines(workspace, space)) {
    // Only bullets that start in the first column count as facts; headings, blank lines and
    // indented bullets are skipped.
    if (line.rfind("- ", 0) != 0) continue;
    // An empty description would be "contained" in every line and hide them all.
    const bool backed = std::any_of(commitments.begin(), commitments.end(), [&](const auto& c) {
      // A case-sensitive substring test: a record "Send deck" backs the line "- Send deck to
      // Acme", but not "- send deck to Acme".
      return !c.description.empty() && line.find(c.description) != std::string::npos;
    });
    if (!backed) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<FactRow> InspectorBuilder::factRows(const std::optional<std::string>& space,
                                                const Workspace& workspace, MemoryStore& store,
                                                const ProvenanceFunction& provenance,
                                                const Rail* rail) {
  std::vector<std::string> ids;
  // A given space wins over the rail's list; the rail may still supply that space's records below.
  if (space) {
    ids.push_back(*space);
  } else if (rail) {
    for (const auto& row : rail->rows) ids.push_back(row.id);
  } else {
    for (const auto& listing : workspace.listSpaces()) ids.push_back(listing.id);
  }
  std::vector<FactRow> rows;
  for (const auto& id : ids) {
    if (!Workspace::isValidSpaceId(id)) continue;
    const std::vector<StoredCommitment>* held = nullptr;
    if (rail) {
      // Points into the rail instead of copying. An empty entry counts as held, so a space that
      // could not be read for the rail is not tried again here.
      if (auto found = rail->records.find(id); found != rail->records.end()) held = &found->second;
    }
    const std::vector<StoredCommitment> read =
        held ? std::vector<StoredCommitment>{} : readable(store, id);
    const auto& records = held ? *held : read;
    for (const auto& record : records) {
      FactRow row;
      row.kind = FactRow::Kind::commitment;
      row.space = id;
      row.description = record.description;
      row.direction = record.direction;
      row.dueDate = record.dueDate;
      row.source = record.source;
      row.confidence = record.confidence;
      row.observedAt = record.observedAt;
      if (provenance) row.provenance = provenance(record.sourceFile, record.observedAt);
      rows.push_back(std::move(row));
    }
    // Uses the same records as the loop above, so a line already listed as a commitment is not
    // listed twice. With no records, every bullet of the space appears here.
    for (auto& line : memoryOnlyLines(id, workspace, records)) {
      FactRow row;
      row.kind = FactRow::Kind::memoryOnly;
      row.space = id;
      row.description = std::move(line);
      row.source = FactSource::ingest;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<FactRow> InspectorBuilder::filter(const std::vector<FactRow>& rows,
                                              const std::string& query) {
  // " Deck " becomes "deck" and matches "Send DECK"; a query of blanks alone keeps all rows.
  const auto needle = text::toLower(text::trimWhitespace(query));
  if (needle.empty()) return rows;
  std::vector<FactRow> kept;
  for (const auto& row : rows) {
    if (text::toLower(row.description).find(needle) != std::string::npos) kept.push_back(row);
  }
  return kept;
}

std::vector<AuditRow> InspectorBuilder::auditRows(const std::string& day,
                                                  const DayJournal& journal) {
  std::vector<AuditRow> rows;
  const auto observations = journal.sharedDay(day);
  rows.reserve(observations->size());
  for (const auto& observation : *observations) rows.emplace_back(observation);
  return rows;
}

std::vector<EgressRow> InspectorBuilder::egressRows(const EgressLedgerReading& seam,
                                                    const Workspace& workspace) {
  return egressRows(seam.entries(), workspace);
}

std::vector<EgressRow> InspectorBuilder::egressRows(std::vector<EgressLedgerEntry> entries,
                                                    const Workspace& workspace) {
  // Newest first, with ties in their incoming order: ts 5, 9, 5 becomes 9, then the two 5s as they
  // came. The list is taken by value, so the caller's order is untouched.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.ts > b.ts; });
  // One policy read per space, not per entry.
  std::map<std::string, bool> sealedBySpace;
  std::vector<EgressRow> rows;
  rows.reserve(entries.size());
  for (auto& entry : entries) {
    bool sealed = false;
    if (entry.space) {
      auto found = sealedBySpace.find(*entry.space);
      if (found == sealedBySpace.end()) {
        // The validity test comes first, so an invalid id never reaches the policy read and is
        // remembered as not sealed. The policy is the current one, not the one in force when the
        // entry was written.
        const bool isSealed = Workspace::isValidSpaceId(*entry.space) &&
                              workspace.cloudPolicy(*entry.space) == CloudPolicy::onDeviceOnly;
        found = sealedBySpace.emplace(*entry.space, isSealed).first;
      }
      sealed = found->second;
    }
    // The entry is moved out here, so its space has to be looked up before this line.
    rows.push_back(EgressRow{std::move(entry), sealed});
  }
  return rows;
}

}  // namespace lumo
