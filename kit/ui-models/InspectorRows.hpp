#pragma once
#include <optional>
#include <string>
#include <vector>
#include "kit/memory/CloudPolicy.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/perception/Observation.hpp"

namespace lumo {

// One space in the inspector's rail, as its files say now.
struct SpaceRow {
  std::string id;
  std::string display;
  std::string role;  // "?" when SPACE.md has no role line
  CloudPolicy policy = CloudPolicy::redacted;
  int memoryLineCount = 0;  // every "- " line of MEMORY.md, commitment-backed ones too
  int commitmentCount = 0;

  bool sealed() const { return policy == CloudPolicy::onDeviceOnly; }
  bool operator==(const SpaceRow&) const = default;
};

// One fact of a space: a stored commitment, or a "- " memory line no commitment backs.
struct FactRow {
  enum class Kind { commitment, memoryOnly };

  Kind kind = Kind::commitment;
  std::string space;
  std::string description;  // for a memory-only row the whole line, "- " included
  std::optional<std::string> direction;
  std::optional<std::string> dueDate;
  std::optional<FactSource> source;
  std::optional<double> confidence;
  std::optional<std::string> observedAt;
  std::optional<std::string> provenance;

  std::string id() const { return space + "|" + description; }
  // A memory-only line can be deleted, never reworded or moved.
  bool editable() const { return kind == Kind::commitment; }
  bool refileable() const { return kind == Kind::commitment; }
  bool operator==(const FactRow&) const = default;
};

// One captured run of a journal day.
struct AuditRow {
  std::string at;
  std::string until;
  std::optional<std::string> space;
  std::string app;
  std::string appName;
  std::optional<std::string> title;
  std::string quality;
  std::optional<int> minutes;  // whole minutes, never negative; nullopt when a stamp is unreadable

  AuditRow() = default;
  explicit AuditRow(const Observation& observation);
  std::string id() const { return at + app + title.value_or(""); }
  bool operator==(const AuditRow&) const = default;
};

// An egress entry with whether its space is sealed now.
struct EgressRow {
  EgressLedgerEntry entry;
  bool sealed = false;
  bool operator==(const EgressRow&) const = default;
};

// The seam with nothing in it: no entries, every payload not found.
class EmptyEgressLedger final : public EgressLedgerReading {
 public:
  std::vector<EgressLedgerEntry> entries() const override { return {}; }
  SidecarPayload payload(const std::string&) const override { return SidecarNotFound{}; }
};

}  // namespace lumo
