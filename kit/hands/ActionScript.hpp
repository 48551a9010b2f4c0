#pragma once
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/hands/FieldCaret.hpp"

namespace lumo {

// A hand's line of work and the unit in which trust is earned. Ids compare exactly.
struct ActionLane {
  std::string id;

  static ActionLane drafter() { return {"drafter"}; }
  static ActionLane insert() { return {"insert"}; }
  static ActionLane sheetWriter() { return {"sheetwriter"}; }
  static ActionLane recap() { return {"recap"}; }
  static ActionLane executor() { return {"executor"}; }

  const std::string& toString() const { return id; }
  bool operator==(const ActionLane&) const = default;
  auto operator<=>(const ActionLane&) const = default;
};

// Risk tiers, ordered by number: t0 text only, t1 types into a field, t2 reversible change,
// t3 irreversible (only the fixed confirm token authorizes it). Shown as "T3".
enum class ActionTier : int { t0 = 0, t1 = 1, t2 = 2, t3 = 3 };
std::optional<ActionTier> actionTierFromNumber(std::int64_t number);
inline int toNumber(ActionTier tier) { return static_cast<int>(tier); }

// What an action acts on.
struct ActionTarget {
  std::optional<std::string> appBundleID;
  std::optional<std::string> appName;
  std::optional<std::string> document;
  std::optional<std::string> space;
  std::optional<std::string> focusedSubrole;  // lets a hand refuse a password field
  // The process and window a typed reply is for: the typist writes only while they hold
  // the field.
  std::optional<std::int32_t> pid = std::nullopt;
  std::optional<std::string> window = std::nullopt;
  std::optional<std::string> element = std::nullopt;  // the field itself, see InsertTarget
  std::optional<FieldCaret> caret = std::nullopt;     // at the click, see InsertTarget
  bool operator==(const ActionTarget&) const = default;
};

// One step of a script.
struct ActionStep {
  struct ProduceDraft {
    std::int64_t chars = 0;
    bool operator==(const ProduceDraft&) const = default;
  };
  struct InsertText {
    std::int64_t chars = 0;
    bool operator==(const InsertText&) const = default;
  };
  struct SetCell {
    std::int64_t row = 0;
    std::int64_t column = 0;
    std::string value;
    bool operator==(const SetCell&) const = default;
  };
  struct DeleteRow {
    std::string label;
    double amount = 0;
    std::int64_t sectionCount = 0;
    bool operator==(const DeleteRow&) const = default;
  };
  struct Irreversible {
    std::string kind;
    bool operator==(const Irreversible&) const = default;
  };
  struct RunShell {
    std::vector<std::string> argv;
    std::string cwd;
    bool dryRun = false;
    bool operator==(const RunShell&) const = default;
  };
  using Value = std::variant<ProduceDraft, InsertText, SetCell, DeleteRow, Irreversible, RunShell>;

  Value value;

  ActionStep();  // produceDraft of 0 characters
  template <class Case>
  requires std::is_constructible_v<Value, Case> ActionStep(Case c) : value(std::move(c)) {}

  template <class Case>
  const Case* as() const {
    return std::get_if<Case>(&value);
  }
  bool operator==(const ActionStep&) const = default;
};

// What a hand is asked to do, written down before anything runs.
struct ActionScript {
  ActionLane lane;
  ActionTier tier = ActionTier::t0;  // declared; the gate may authorize higher
  std::string summary;
  ActionTarget target;
  std::vector<ActionStep> steps;
  bool reversible = false;  // not reversible: only ever authorized at t3
  std::optional<std::string> payload;
  bool operator==(const ActionScript&) const = default;
};

// What the operator sees before approving.
struct HandPreview {
  std::string title;
  std::string detail;
  ActionTier tier = ActionTier::t0;
  bool reversible = false;
  bool operator==(const HandPreview&) const = default;
};

// What a hand read before writing, for verify and undo.
struct WorldSnapshot {
  std::optional<std::string> priorText;
  std::optional<std::vector<std::string>> priorRows;
  std::optional<std::string> documentTitle;
  std::optional<std::string> capturedAt;
  static WorldSnapshot empty() { return {}; }
  bool operator==(const WorldSnapshot&) const = default;
};

// How a run ended.
struct HandOutcome {
  struct Produced {
    std::int64_t chars = 0;
    bool operator==(const Produced&) const = default;
  };
  struct Blocked {  // nothing written; trust untouched
    std::string reason;
    bool operator==(const Blocked&) const = default;
  };
  struct Failed {  // a write failed or did not verify; trust reset
    std::string reason;
    bool operator==(const Failed&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  // Not final: nothing written yet, the write waits on the operator (a desktop's
  // permission prompt) and the flow runs again on the answer. Neither counted nor
  // resetting trust.
  struct Deferred {
    std::string reason;
    bool operator==(const Deferred&) const = default;
  };
  using Value = std::variant<Produced, Blocked, Failed, Done, Deferred>;
  Value value;

  static HandOutcome produced(std::int64_t chars) { return {Produced{chars}}; }
  static HandOutcome blocked(std::string reason) { return {Blocked{std::move(reason)}}; }
  static HandOutcome failed(std::string reason) { return {Failed{std::move(reason)}}; }
  static HandOutcome done() { return {Done{}}; }
  static HandOutcome deferred(std::string reason) { return {Deferred{std::move(reason)}}; }

  bool isSuccess() const {
    return std::holds_alternative<Produced>(value) || std::holds_alternative<Done>(value);
  }
  // The reason of a blocked, failed or deferred outcome.
  std::optional<std::string> reason() const;
  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
  bool operator==(const HandOutcome&) const = default;
};

// The error a hand raises from its write to decline cleanly: the run ends blocked.
class HandRefusal : public Error {
 public:
  explicit HandRefusal(const std::string& reason) : Error(reason) {}
  std::string reason() const { return what(); }
  bool operator==(const HandRefusal& other) const { return reason() == other.reason(); }
};

// The error a hand raises from its write when the write must wait on the operator (a
// permission prompt of the desktop): the run ends deferred, and its caller runs it again.
class HandDeferral : public Error {
 public:
  explicit HandDeferral(const std::string& reason) : Error(reason) {}
  std::string reason() const { return what(); }
};

// JSON: camel-case members, absent optionals omitted, null reads as absent, unknown
// members ignored. Reading throws (lumo::Error) on a missing or mistyped required member,
// a tier outside 0-3, or a step object naming no case or two.
void to_json(Json& j, const ActionLane& v);
void from_json(const Json& j, ActionLane& v);
void to_json(Json& j, const ActionTier& v);
void from_json(const Json& j, ActionTier& v);
void to_json(Json& j, const ActionTarget& v);
void from_json(const Json& j, ActionTarget& v);
void to_json(Json& j, const ActionStep& v);
void from_json(const Json& j, ActionStep& v);
void to_json(Json& j, const ActionScript& v);
void from_json(const Json& j, ActionScript& v);
void to_json(Json& j, const WorldSnapshot& v);
void from_json(const Json& j, WorldSnapshot& v);

}  // namespace lumo

template <>
struct std::hash<lumo::ActionLane> {
  std::size_t operator()(const lumo::ActionLane& lane) const noexcept {
    return std::hash<std::string>{}(lane.id);
  }
};
