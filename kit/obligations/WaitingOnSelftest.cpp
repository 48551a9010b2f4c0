#include "kit/obligations/WaitingOnSelftest.hpp"

#include <vector>

#include "kit/base/Time.hpp"
#include "kit/obligations/WaitingOn.hpp"

namespace lumo {

namespace {

using Check = std::function<void(const std::string&, bool)>;

const std::string kToday = "2026-07-16";
constexpr std::int64_t kNudgeDays = 4;

// A "they_owe" commitment from a call, observed `daysAgo` days before today at 09:00 UTC.
StoredCommitment owedToMe(std::string description, int daysAgo,
                          std::optional<std::string> due = std::nullopt) {
  return {.description = std::move(description),
          .direction = "they_owe",
          .dueDate = std::move(due),
          .sourceFile = "calls",
          .source = FactSource::call,
          .confidence = 0.9,
          .observedAt = addDays(kToday, -daysAgo) + "T09:00:00Z"};
}

std::string displayOf(const std::string& space) {
  if (space == "quillmar") return "Quillmar";
  if (space == "harbor") return "Blue Harbor";
  if (space == "northwind") return "Northwind";
  if (space == "ana") return "Ana Lee";
  if (space == "studio") return "Lee Studio";
  return space;
}

CommitmentResolution resolution(std::string key, CommitmentResolution::Status status,
                                std::optional<std::string> until = std::nullopt) {
  return {.key = std::move(key), .status = status, .until = std::move(until), .at = kToday};
}

void prominence(const Check& check) {
  struct Case {
    std::string name;
    std::optional<std::string> due;
    int observedDaysAgo;
    bool prominent;
  };
  const std::vector<Case> cases = {
      {"due two days ago", "2026-07-14", 0, true},
      {"due today", "2026-07-16", 0, false},
      {"due later", "2026-07-20", 0, false},
      {"undated, observed 4 days ago", std::nullopt, 4, true},
      {"undated, observed 3 days ago", std::nullopt, 3, false},
      {"undated, observed 10 days ago", std::nullopt, 10, true},
      {"next week, observed yesterday", "next week", 1, false},
      {"next week, observed 4 days ago", "next week", 4, true},
      {"due later, observed 4 days ago", "2026-07-20", 4, true},
  };
  for (const auto& c : cases) {
    const auto item = owedToMe("x", c.observedDaysAgo, c.due);
    check("prominent: " + c.name + (c.prominent ? " → yes" : " → no"),
          WaitingOn::isProminent(item.dueDate, item.observedAt, kToday, kNudgeDays) == c.prominent);
  }
}

void partitions(const Check& check) {
  const WaitingOn::CommitmentsBySpace three = {
      {"quillmar", {owedToMe("the card shipment", 1, "next week")}},
      {"harbor", {owedToMe("the signed SOW", 6)}},
      {"northwind", {owedToMe("the pricing sheet", 0, "2026-07-14")}},
  };
  const auto list = [&](const WaitingOn::CommitmentsBySpace& by,
                        const std::vector<CommitmentResolution>& resolutions) {
    return WaitingOn::list(by, displayOf, resolutions, kToday, kNudgeDays, "Ana Lee", {});
  };
  const auto items = list(three, {});
  check("list: three promises in three spaces give three items", items.size() == 3);
  check("list: overdue first, undated prominent second, calm free text last",
        items.size() == 3 && items[0].space == "northwind" && items[1].space == "harbor" &&
            items[2].space == "quillmar");
  check("list: a done resolution removes its item",
        list(three, {resolution("harbor|the signed SOW", CommitmentResolution::Status::done)})
                .size() == 2);
  check("list: a snooze until a later day hides its item",
        list(three, {resolution("quillmar|the card shipment", CommitmentResolution::Status::snoozed,
                                "2026-07-20")})
                .size() == 2);
  check("list: the latest verdict decides alone (done, then an expired snooze)",
        list(three,
             {resolution("harbor|the signed SOW", CommitmentResolution::Status::done),
              resolution("harbor|the signed SOW", CommitmentResolution::Status::snoozed, kToday)})
                .size() == 3);
  StoredCommitment mine = owedToMe("the card shipment", 1);
  mine.direction = "i_owe";
  check("list: what I owe is never waited on",
        list({{"quillmar", {mine}}}, {}).empty() && list({}, {}).empty());

  const WaitingOn::CommitmentsBySpace mixed = {
      {"quillmar", {owedToMe("the card shipment", 1, "2026-07-17")}},
      {"harbor", {owedToMe("Verify the invoice totals", 1)}},
  };
  const auto split = WaitingOn::partition(mixed, displayOf, {}, kToday, kNudgeDays, "Ana Lee", {});
  check("partition: the genuine promise is the one waiting item",
        split.waiting.size() == 1 && split.waiting[0].description == "the card shipment");
  check("partition: the inward verb is a self-task of its space",
        split.selfTasks.size() == 1 && split.selfTasks[0].space == "harbor" &&
            split.selfTasks[0].commitment == mixed.at("harbor")[0]);
  const auto resolved = WaitingOn::partition(
      mixed, displayOf,
      {resolution("harbor|Verify the invoice totals", CommitmentResolution::Status::done)}, kToday,
      kNudgeDays, "Ana Lee", {});
  check("partition: a done self-task leaves both lists",
        resolved.selfTasks.empty() && resolved.waiting.size() == 1);
}

void copy(const Check& check) {
  const std::optional<std::string> friday = "2026-07-17";
  check("copy: a dated promise names the weekday",
        WaitingOn::chaseCopy("Quillmar", "the card shipment", friday) ==
            "Quillmar promised the card shipment Friday — chase it?");
  check("copy: the same inputs give the same copy",
        WaitingOn::chaseCopy("Quillmar", "the card shipment", friday) ==
            WaitingOn::chaseCopy("Quillmar", "the card shipment", friday));
  check("copy: free text stands in for the day",
        WaitingOn::chaseCopy("Blue Harbor", "review the contract draft", " next week ") ==
            "Blue Harbor promised review the contract draft next week — chase it?");
  const std::string undated = WaitingOn::chaseCopy("Blue Harbor", "the signed SOW", std::nullopt);
  check("copy: no day is invented", undated == "Blue Harbor promised the signed SOW — chase it?");
  check("copy: a blank due date is no due date",
        WaitingOn::chaseCopy("Blue Harbor", "the signed SOW", "  ") == undated);
  check("copy: no exclamation mark", undated.find('!') == std::string::npos);
  check("label: a date gives the short weekday",
        WaitingOn::promisedLabel(friday) == "promised Fri");
  check("label: free text is shown as written",
        WaitingOn::promisedLabel("next week") == "promised next week");
  check("label: no due date is waiting", WaitingOn::promisedLabel(std::nullopt) == "waiting");
  check("label: a calendar-shaped date that does not exist is shown as written",
        WaitingOn::promisedLabel("2026-13-45") == "promised 2026-13-45");
}

void settings(const Check& check) {
  const auto config = [](std::optional<Json> days, std::optional<Json> aliases) {
    InMemoryDefaults defaults;
    if (days) defaults.set(WaitingOnConfig::nudgeDaysKey, *days);
    if (aliases) defaults.set(WaitingOnConfig::operatorAliasesKey, *aliases);
    return WaitingOnConfig::fromDefaults(defaults);
  };
  check("settings: absent gives 4", config(std::nullopt, std::nullopt).nudgeAfterDays == 4);
  check("settings: 7 gives 7", config(7, std::nullopt).nudgeAfterDays == 7);
  check("settings: -3 gives 4", config(-3, std::nullopt).nudgeAfterDays == 4);
  check("settings: text gives 4", config("soon", std::nullopt).nudgeAfterDays == 4);
  check("settings: a list of two names and an empty text gives the two names",
        config(std::nullopt, Json::array({"Ana", "Lee Studio", ""})).operatorAliases ==
            std::vector<std::string>{"Ana", "Lee Studio"});
  check("settings: aliases as one text give none",
        config(std::nullopt, "Lee Studio").operatorAliases.empty());
}

void selfTasks(const Check& check) {
  const auto selfTask = [](const std::string& description, const std::string& display) {
    return WaitingCounterparty::isSelfTask(description, display, "Ana Lee", {"Lee Studio", "Ana"});
  };
  for (const std::string description :
       {"Verify the invoice totals", "Review the numbers", "Fix the OAuth flow"}) {
    check("self-task: “" + description + "” in any space", selfTask(description, "Quillmar"));
  }
  check("self-task: “Marta to review the numbers” in a client's space",
        selfTask("Marta to review the numbers", "Quillmar"));
  check("self-task: any description in a space named as an alias",
        selfTask("the card shipment", "Lee Studio"));
  check("self-task: a one-word alias is a word of the space's name",
        selfTask("the card shipment", "Ana Consulting"));
  check("self-task: any description in a space named as the operator",
        selfTask("the card shipment", "Ana Lee"));
  for (const std::string description :
       {"the card shipment", "the signed SOW", "send the templates", "share the pricing deck",
        "pay the March invoice", "Marta to send the templates", "The plan to review"}) {
    check("not a self-task: “" + description + "”", !selfTask(description, "Quillmar"));
  }
  check("operator: two-character names match no space",
        !WaitingCounterparty::promiserIsOperator("Al", "Al", {"Al"}));
  check("operator: an empty name never matches an empty display",
        !WaitingCounterparty::promiserIsOperator("", "", {}));
}

}  // namespace

void runWaitingOnSelftest(const Check& check) {
  prominence(check);
  partitions(check);
  copy(check);
  settings(check);
  selfTasks(check);
}

}  // namespace lumo
