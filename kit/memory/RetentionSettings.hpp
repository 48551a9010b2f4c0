#pragma once
#include <cstdint>
#include "kit/memory/Workspace.hpp"

namespace lumo {

// How long captured material is kept, from agent/retention.json. The daily maintenance
// pass reads it afresh each time. A day count or byte cap below 1 turns that pruning
// step off.
struct RetentionConfig {
  std::int64_t rawJournalDays = 30;      // day and promise journals
  std::int64_t traceDays = 14;           // agent/trace.jsonl
  std::int64_t ledgerMetadataDays = 90;  // kept in the file; no pass applies it
  std::int64_t pendingStaleDays = 30;    // staged commitments
  std::int64_t sightLogMaxBytes = 5'000'000;
  std::int64_t insertLogMaxBytes = 5'000'000;

  // The file's settings when it holds all six keys as integers (other keys ignored);
  // the defaults otherwise, with no key-by-key merge. Never fails.
  static RetentionConfig load(const Workspace& workspace);
  // Writes the file pretty-printed with sorted keys, atomically. A file there that does
  // not decode is set aside first. Throws lumo::Error.
  static void save(const RetentionConfig& config, const Workspace& workspace);

  bool operator==(const RetentionConfig&) const = default;
};

}  // namespace lumo
