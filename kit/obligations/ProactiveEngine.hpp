#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Defaults.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// One nudge: an owed item, an action e-mail or a space going quiet, worded for a card.
struct Nudge {
  enum class Kind { due, quiet, email, focus };
  enum class Status { overdue, today, soon, open, quiet, email };

  Kind kind = Kind::due;
  Status status = Status::open;
  std::string space;
  std::string company;               // the space's display name
  std::string clause;                // what is owed, in short
  std::string description;           // the commitment's description, or "going-quiet:<space>"
  std::optional<std::string> due{};  // as stored; absent when none
  int urgency = 1;                   // 1 (low) to 3 (high)
  std::string headline{};
  std::string detail{};
  bool aging = false;  // overdue by more than the ageing threshold

  bool operator==(const Nudge&) const = default;
};

std::string toString(Nudge::Kind kind);
std::string toString(Nudge::Status status);
std::optional<Nudge::Kind> parseNudgeKind(std::string_view text);
std::optional<Nudge::Status> parseNudgeStatus(std::string_view text);

// The ageing setting.
struct AgingConfig {
  static constexpr const char* staleDaysKey = "lumo.aging.staleAfterDays";
  static constexpr int defaultStaleAfterDays = 7;

  int staleAfterDays = defaultStaleAfterDays;

  // A whole number from 0 to 365 (7.0 counts; a Boolean never does); anything else is 7.
  static AgingConfig fromDefaults(const Defaults& defaults);

  bool operator==(const AgingConfig&) const = default;
};

struct AgingPolicy {
  // Overdue by more than `staleAfterDays` whole days; never for a due date or today
  // that is not a calendar date.
  static bool isStale(const std::optional<std::string>& dueDate, const std::string& today,
                      int staleAfterDays);
};

// Turns open commitments into ranked nudges and owns the date wording every card uses.
// Pure: the caller hands in today and the settings. Weekday and month names follow the
// process locale (LANG); days are whole UTC days between "yyyy-MM-dd" texts.
struct ProactiveEngine {
  using CommitmentsBySpace = std::map<std::string, std::vector<StoredCommitment>>;
  using DisplayName = std::function<std::string(const std::string& space)>;
  // Whether the operator owes a record; empty: the records marked "i_owe".
  using Owes = std::function<bool(const std::string& space, const StoredCommitment&)>;

  // Due nudges of every owed commitment, an e-mail nudge per action text and a quiet
  // nudge per space silent for 3 days or more that owes something; higher urgency
  // first, then by headline + detail.
  static std::vector<Nudge> scan(const CommitmentsBySpace& commitmentsBySpace,
                                 const DisplayName& displayName,
                                 const std::map<std::string, int>& daysSilent,
                                 const std::map<std::string, std::string>& emailActions,
                                 const std::string& today,
                                 int staleAfterDays = AgingConfig::defaultStaleAfterDays,
                                 const Owes& owes = {});
  // The due nudge of one owed record before it is built: what orders it among the others.
  // A day of thousands of owed records shows a few of them; only those are made.
  struct DueRef {
    const std::string* space = nullptr;
    const std::string* display = nullptr;
    const StoredCommitment* commitment = nullptr;
    Nudge::Status status = Nudge::Status::open;
    int urgency = 1;
    bool aging = false;
    bool dated = false;  // a due date that is not blank: the detail names it
  };
  static DueRef dueRef(const std::string& space, const std::string& display,
                       const StoredCommitment& commitment, const std::string& today,
                       int staleAfterDays);
  // The due references of every owed record that scan makes a due nudge of, in scan's
  // order before sorting; `displays` holds each space's display name, in the map's order.
  static std::vector<DueRef> dueRefs(const CommitmentsBySpace& commitmentsBySpace,
                                     const std::vector<std::string>& displays,
                                     const std::string& today, int staleAfterDays,
                                     const Owes& owes = {});
  // Whether `a`'s nudge sorts before `b`'s in scan's order (higher urgency first, then
  // headline + detail), compared without building either.
  static bool dueBefore(const DueRef& a, const DueRef& b);
  // The same as one comparison: negative when `a` sorts first, 0 when the two tie.
  static int dueCompare(const DueRef& a, const DueRef& b);
  // The nudge scan makes of the record.
  static Nudge dueNudge(const DueRef& ref);

  // The nudges of urgency 2 and 3, in order.
  static std::vector<Nudge> pushWorthy(const std::vector<Nudge>& nudges);

  // "1 day overdue", "4 days overdue", or the relative day; the text itself when it is
  // not a date.
  static std::string dueLabel(const std::string& due, const std::string& today, bool overdue);
  // "5 days ago", "yesterday", "today", "tomorrow", a weekday name within the week, else
  // the short month and day; the text itself when it is not a date.
  static std::string relativeDay(const std::string& day, const std::string& today);
  // One line of at most `max` characters: a trailing "(due …)" or "(was due …)" clause
  // removed, white space collapsed, cut at the last space that fits and ended with "…"
  // only when cut.
  static std::string clip(const std::string& text, int max);

  static std::optional<TimePoint> isoDay(std::string_view day);  // midnight UTC
  // Whole days from `from` to `to`; nothing when either is not a real "yyyy-MM-dd".
  static std::optional<int> daysBetween(std::string_view from, std::string_view to);
};

}  // namespace lumo
