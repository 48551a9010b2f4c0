#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Json.hpp"
#include "kit/base/Time.hpp"

namespace lumo {

// One line of agent/action-ledger.jsonl: one thing a hand did, or was stopped from doing.
// Written once, never edited: an undo is a new entry whose `undoOf` names the reversed one.
// JSON keys are snake_case; absent optionals are omitted and null reads as absent.
struct ActionLedgerEntry {
  struct Target {
    std::optional<std::string> appBundleID;
    std::optional<std::string> appName;
    std::optional<std::string> document;
    std::optional<std::string> path;  // runbook steps: their working folder
    std::optional<std::string> url;
    std::optional<std::string> axIdentifier;
    bool operator==(const Target&) const = default;
  };
  struct Snapshot {
    std::optional<std::string> priorText;
    std::optional<std::vector<std::string>> priorRows;
    std::optional<std::string> priorPath;
    std::optional<std::string> priorFrontmost;
    std::optional<std::string> contentHash;
    std::optional<std::string> gitHead;
    std::optional<std::string> priorConfigValue;  // runbook steps fill this one
    std::string capturedAt;
    bool operator==(const Snapshot&) const = default;
  };
  struct Inverse {
    enum class Kind {
      cmdZHint,
      restoreText,
      restorePath,
      gitCheckout,
      reinsertRow,
      restoreGitConfig,
      custom
    };
    Kind kind = Kind::custom;
    std::optional<std::vector<std::string>> argv;
    std::optional<std::string> cwd;
    std::optional<std::string> note;
    bool operator==(const Inverse&) const = default;
  };
  enum class Outcome { produced, done, blocked, failed, undone, skipped };
  struct Verify {
    bool ok = false;
    std::optional<std::string> detail;
    bool operator==(const Verify&) const = default;
  };
  struct User {
    bool confirmed = false;
    bool t3TokenUsed = false;
    std::int64_t dialLevel = 0;
    bool operator==(const User&) const = default;
  };

  std::string id;  // upper-case UUID
  std::string ts;  // ISO-8601 UTC, whole seconds, "Z"
  std::optional<std::string> spaceID;
  std::optional<std::string> sessionID;
  std::string lane;
  std::int64_t tier = 0;
  std::string verb;  // "runbook.step"; "undo." + the reversed verb
  std::string summary;
  std::optional<std::string> scriptHash;
  std::optional<Target> target;
  std::optional<std::string> payloadRef;
  std::optional<Snapshot> snapshot;
  std::optional<Inverse> inverse;
  Outcome outcome = Outcome::done;
  std::optional<std::string> outcomeReason;
  std::optional<Verify> verify;
  User user;
  std::optional<std::string> parentID;
  std::optional<std::string> undoOf;

  bool operator==(const ActionLedgerEntry&) const = default;

  // A new action entry: fresh id, `ts` from `at`; no payload reference, no undo link.
  static ActionLedgerEntry now(std::optional<std::string> spaceID,
                               std::optional<std::string> sessionID, std::string lane,
                               std::int64_t tier, std::string verb, std::string summary,
                               std::optional<std::string> scriptHash, std::optional<Target> target,
                               std::optional<Snapshot> snapshot, std::optional<Inverse> inverse,
                               Outcome outcome, std::optional<std::string> outcomeReason,
                               std::optional<Verify> verify, User user,
                               std::optional<std::string> parentID, TimePoint at);

  // Offers an undo taken alone: an inverse, outcome done (or failed, when the change was
  // made and only its read-back disagreed), not itself an undo. Whether it was undone
  // already is the ledger's question.
  bool isUndoable() const;

  // The compact one-line form; nullopt when a text is not valid UTF-8 (nothing is written).
  std::optional<std::string> encodeLine() const;
  // Nullopt for a line that does not decode as a whole.
  static std::optional<ActionLedgerEntry> decodeLine(std::string_view line);
  // The same into `out`; false (and `out` unspecified) when the line does not decode.
  static bool decodeLine(std::string_view line, ActionLedgerEntry& out);
};

std::string toString(ActionLedgerEntry::Inverse::Kind kind);
std::optional<ActionLedgerEntry::Inverse::Kind> inverseKindFromRawValue(std::string_view raw);
std::string toString(ActionLedgerEntry::Outcome outcome);
std::optional<ActionLedgerEntry::Outcome> outcomeFromRawValue(std::string_view raw);

// Throwing (lumo::Error) on a missing required key, a mistyped value or an unknown kind
// or outcome.
void to_json(Json& j, const ActionLedgerEntry& e);
void from_json(const Json& j, ActionLedgerEntry& e);

}  // namespace lumo
