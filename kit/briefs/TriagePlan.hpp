#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// One open commitment as the day card's triage sees it.
struct TriageInput {
  std::string space;
  std::string display;  // the company or space name shown in reasons
  std::string description;
  std::string direction;                  // only exactly "i_owe" counts as owed by the operator
  std::optional<std::string> dueDate;     // counts only when it is a calendar date
  std::optional<std::string> observedAt;  // ISO-8601 UTC, compared as text
  bool openable = false;                  // the last context can be reopened

  // The commitment key "<space>|<description>".
  std::string key() const;
  bool operator==(const TriageInput&) const = default;
};

struct RankedTriageItem {
  TriageInput input;
  int score = 0;  // 0 … 5
  std::string reason;

  std::string key() const { return input.key(); }
  bool operator==(const RankedTriageItem&) const = default;
};

// The order in which the day card lists what needs the operator today. Pure: days and
// stamps are compared as text, nothing is parsed and no time zone applies (the caller's
// `today` already is the local day). Keys compare as canonically equivalent text.
struct TriagePlan {
  static constexpr int topCap = 5;

  struct Split {
    std::vector<RankedTriageItem> top;
    std::vector<RankedTriageItem> rest;
  };

  static bool isOverdue(const TriageInput& input, std::string_view today);
  static bool isDueToday(const TriageInput& input, std::string_view today);
  // 3 overdue or 2 due today, +1 owed by the operator, +1 openable.
  static int score(const TriageInput& input, std::string_view today);
  // The same from an input's parts, for one day's many rows: `calendarDue` is the due date
  // when that is a calendar date, else null (a day of thousands of rows is scored without
  // making each input, and its `today` is checked once).
  class Scorer {
   public:
    explicit Scorer(std::string_view today);
    int operator()(const std::string* calendarDue, std::string_view direction, bool openable) const;

   private:
    std::string_view today_;
    bool todayIsDate_;
  };
  static std::string reason(const TriageInput& input, std::string_view today);

  // Drops the inputs whose key was snoozed today, scores the rest and sorts them stably
  // by orderBefore.
  static std::vector<RankedTriageItem> rank(const std::vector<TriageInput>& inputs,
                                            std::string_view today,
                                            const std::set<std::string>& snoozedToday);
  // The first `n` items of rank() (nothing snoozed), without scoring a reason or copying
  // the rest: a large day ranks tens of thousands of rows for five.
  static std::vector<RankedTriageItem> top(const std::vector<TriageInput>& inputs,
                                           std::string_view today, std::size_t n);
  // The ranking split after the first `top` items (none when `top` is negative).
  static Split plan(const std::vector<TriageInput>& inputs, std::string_view today,
                    const std::set<std::string>& snoozedToday, int top);
  static std::set<std::string> topKeys(const std::vector<TriageInput>& inputs,
                                       std::string_view today,
                                       const std::set<std::string>& snoozedToday, int top);
  // Score descending, then a calendar due date before none and the earlier first, then
  // an observed time before none and the later first, then the key ascending.
  static bool orderBefore(const RankedTriageItem& a, const RankedTriageItem& b);
};

// Reports each of the triage's guarantees once, in a fixed order; never throws.
void runTriagePlanSelftest(const std::function<void(const std::string&, bool)>& check);

}  // namespace lumo
