#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Defaults.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/StoredCommitment.hpp"

namespace lumo {

// One thing another party owes the operator.
struct WaitingItem {
  std::string space;
  std::string display;
  std::string description;
  std::optional<std::string> dueDate;     // verbatim: "yyyy-MM-dd" or free text
  std::optional<std::string> observedAt;  // verbatim ISO-8601
  std::string promisedLabel;              // "promised Fri", "promised next week", "waiting"
  std::string chaseCopy;                  // "<display> promised <description> Friday — chase it?"
  bool prominent = false;                 // overdue, or observed long enough ago to chase
  std::optional<std::string> originCallFile;
  std::optional<std::int64_t> originSegmentIndex;

  bool operator==(const WaitingItem&) const = default;
};

// The operator's settings for the list.
struct WaitingOnConfig {
  static constexpr std::int64_t defaultNudgeAfterDays = 4;
  static constexpr const char* nudgeDaysKey = "lumo.call.waitingNudgeDays";
  static constexpr const char* operatorAliasesKey = "lumo.call.operatorAliases";

  std::int64_t nudgeAfterDays = defaultNudgeAfterDays;
  // Other names of the operator or their organisation, as a space's display name may hold them.
  std::vector<std::string> operatorAliases;

  // The nudge days when a whole number from 0 to 60 (7.0 counts; a Boolean never does),
  // else 4; the aliases through sanitizedAliases.
  static WaitingOnConfig fromDefaults(const Defaults& defaults);
  // The text elements of a list, trimmed, empty ones dropped, duplicates kept; anything
  // that is not a list gives none.
  static std::vector<std::string> sanitizedAliases(const std::optional<Json>& value);

  bool operator==(const WaitingOnConfig&) const = default;
};

// A "they_owe" commitment that is really the operator's own work.
struct WaitingSelfTask {
  std::string space;
  StoredCommitment commitment;
  bool operator==(const WaitingSelfTask&) const = default;
};

struct WaitingPartition {
  std::vector<WaitingItem> waiting;  // ordered by WaitingOn::order
  std::vector<WaitingSelfTask> selfTasks;
};

// The same split as references into the lists it was made from, which must outlive it
// unchanged: a year of work waits on tens of thousands of records, and a card shows a
// page of them, so an item is made (WaitingRefs::item) only where it is shown.
struct WaitingRefs {
  struct Space {
    const std::string* id = nullptr;
    std::string display;
  };
  struct Ref {
    std::uint32_t space = 0;  // into `spaces`
    const StoredCommitment* commitment = nullptr;
    bool prominent = false;
  };
  std::vector<Space> spaces;   // every space read, in the map's order
  std::vector<Ref> waiting;    // ordered by WaitingOn::order
  std::vector<Ref> selfTasks;  // in the order read

  const std::string& space(const Ref& ref) const { return *spaces[ref.space].id; }
  const std::string& display(const Ref& ref) const { return spaces[ref.space].display; }
  const std::string& description(const Ref& ref) const { return ref.commitment->description; }
  // The unlabelled item (see WaitingOn::label).
  WaitingItem item(const Ref& ref) const;
};

// What other parties owe the operator, with labels and chase copy; self-tasks split off.
// Pure. Weekdays are English whatever the operator's locale.
struct WaitingOn {
  using CommitmentsBySpace = std::map<std::string, std::vector<StoredCommitment>>;
  using DisplayName = std::function<std::string(const std::string& space)>;

  // Every open "they_owe" commitment no resolution hides (the latest verdict of its key
  // decides alone), as a waiting item or a self-task. `resolutions` in ledger order.
  // Without `labels` the items' promisedLabel and chaseCopy are left empty for `label` to
  // make where an item is shown: a year of work waits on tens of thousands.
  static WaitingPartition partition(const CommitmentsBySpace& commitmentsBySpace,
                                    const DisplayName& display,
                                    const std::vector<CommitmentResolution>& resolutions,
                                    const std::string& today, std::int64_t nudgeAfterDays,
                                    const std::string& operatorName,
                                    const std::vector<std::string>& operatorAliases,
                                    bool labels = true);
  // The partition as references into `commitmentsBySpace`, nothing copied; `latest` holds
  // the verdicts.
  static WaitingRefs partitionRefs(const CommitmentsBySpace& commitmentsBySpace,
                                   const DisplayName& display, const ResolutionIndex& latest,
                                   const std::string& today, std::int64_t nudgeAfterDays,
                                   const std::string& operatorName,
                                   const std::vector<std::string>& operatorAliases);
  // `item` with its promisedLabel and chaseCopy made.
  static WaitingItem label(WaitingItem item);
  static std::vector<WaitingItem> list(const CommitmentsBySpace& commitmentsBySpace,
                                       const DisplayName& display,
                                       const std::vector<CommitmentResolution>& resolutions,
                                       const std::string& today, std::int64_t nudgeAfterDays,
                                       const std::string& operatorName,
                                       const std::vector<std::string>& operatorAliases);

  // A calendar due date (as stored) before today, or observed at least `nudgeAfterDays`
  // days ago (the age clock also runs for future-dated items).
  static bool isProminent(const std::optional<std::string>& dueDate,
                          const std::optional<std::string>& observedAt, const std::string& today,
                          std::int64_t nudgeAfterDays);
  static std::string promisedLabel(const std::optional<std::string>& dueDate);
  static std::string chaseCopy(const std::string& display, const std::string& description,
                               const std::optional<std::string>& dueDate);
  // The weekday of a calendar date, else the trimmed text; nothing when absent or blank.
  static std::optional<std::string> promisedDay(const std::optional<std::string>& dueDate,
                                                bool longForm);
  // Ten characters, "-" fifth and eighth, numerals elsewhere; no range test.
  static bool isCalendarDate(std::string_view text);
  // Whether `a` is listed before `b`: prominent, dated (earlier first), space, description.
  static bool order(const WaitingItem& a, const WaitingItem& b);

  // "Friday" or "Fri" for a real "yyyy-MM-dd" date; nothing otherwise.
  static std::optional<std::string> weekday(std::string_view day, bool longForm);
  static std::optional<std::string> addDays(std::string_view day, std::int64_t days);
};

// Who is on the other side of a waiting item.
struct WaitingCounterparty {
  static const std::set<std::string, std::less<>>& inwardVerbs();
  static const std::set<std::string, std::less<>>& leadingStopwords();

  // The space belongs to the operator, or the description opens with (or hands someone
  // "to") a verb of the operator's own work.
  static bool isSelfTask(const std::string& description, const std::string& spaceDisplay,
                         const std::string& operatorName,
                         const std::vector<std::string>& operatorAliases);
  // The operator's name or an alias (three characters or more) equals the promiser or,
  // as one word, is a word of it.
  static bool promiserIsOperator(const std::string& promiser, const std::string& operatorName,
                                 const std::vector<std::string>& aliases);
  // Runs of white space become one space; both ends trimmed.
  static std::string collapse(std::string_view text);
};

}  // namespace lumo
