#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/ui-models/InspectorRows.hpp"

namespace lumo {

// Given a commitment's source file and observed-at text, the label of its fact row.
using ProvenanceFunction = std::function<std::optional<std::string>(
    const std::string&, const std::optional<std::string>&)>;

// The inspector's lists, computed afresh from the workspace's files and memory store. Stateless;
// never fails: whatever cannot be read counts as empty.
struct InspectorBuilder {
  // The rail with the records each listed space's commitments file held when it was
  // counted, so one refresh reads each file once.
  struct Rail {
    std::vector<SpaceRow> rows;
    std::map<std::string, std::vector<StoredCommitment>> records;
  };
  static Rail rail(const Workspace& workspace, MemoryStore& store);
  // One row per space holding a SPACE.md, in Workspace::listSpaces() order.
  static std::vector<SpaceRow> spaceRows(const Workspace& workspace, MemoryStore& store);
  // The "- " lines of the space's MEMORY.md that hold none of the descriptions, in file
  // order, whole. An empty description backs no line.
  static std::vector<std::string> memoryOnlyLines(const std::string& space,
                                                  const Workspace& workspace,
                                                  const std::vector<StoredCommitment>& commitments);
  // One space's rows, or every space's in rail order when `space` is nullopt: commitments
  // in file order, then memory-only lines.
  // With `rail`, the spaces and records it read stand for listSpaces() and the files.
  static std::vector<FactRow> factRows(const std::optional<std::string>& space,
                                       const Workspace& workspace, MemoryStore& store,
                                       const ProvenanceFunction& provenance,
                                       const Rail* rail = nullptr);
  // The rows whose description holds the trimmed, lower-cased query; a blank query keeps all.
  static std::vector<FactRow> filter(const std::vector<FactRow>& rows, const std::string& query);
  static std::vector<AuditRow> auditRows(const std::string& day, const DayJournal& journal);
  // Newest first (stable over `ts` as text); sealed from each space's policy now.
  static std::vector<EgressRow> egressRows(const EgressLedgerReading& seam,
                                           const Workspace& workspace);
  static std::vector<EgressRow> egressRows(std::vector<EgressLedgerEntry> entries,
                                           const Workspace& workspace);
};

}  // namespace lumo
