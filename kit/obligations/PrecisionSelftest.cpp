/*
 * Checks the ageing rule at three levels: the date comparison, the reading of its setting, and the
 * flags that a scan puts on its nudges. A fixed day and an in-memory store keep the results
 * independent of the clock and of saved settings. A failed case is only reported through the
 * callback, so the ones after it still run.
 */
#include "kit/obligations/PrecisionSelftest.hpp"

#include <vector>

#include "kit/obligations/ProactiveEngine.hpp"

namespace lumo {

namespace {

using Check = std::function<void(const std::string&, bool)>;

const std::string kToday = "2026-07-16";

// The direction matters: scan is called without its own test of what is owed and then counts only
// "i_owe" records.
StoredCommitment owed(std::string description, std::optional<std::string> due) {
  return {.description = std::move(description),
          .direction = "i_owe",
          .dueDate = std::move(due),
          .sourceFile = "spaces/acme/commitments.json"};
}

void staleRule(const Check& check) {
  struct Case {
    std::string name;
    std::optional<std::string> due;
    bool stale;
  };
  // The limit is strict: from 2026-07-09 to today is 7 days, not more than 7, so the first case is
  // not stale and one day earlier is.
  const std::vector<Case> cases = {
      {"overdue by exactly 7 days", "2026-07-09", false},
      {"overdue by 8 days", "2026-07-08", true},
      {"overdue by 13 days", "2026-07-03", true},
      {"due today", kToday, false},
      {"due later", "2026-07-20", false},
      {"no due date", std::nullopt, false},
      {"free-form due", "next week", false},
  };
  for (const auto& c : cases) {
    check("stale: " + c.name + (c.stale ? " → stale" : " → not stale"),
          AgingPolicy::isStale(c.due, kToday, 7) == c.stale);
  }
}

void setting(const Check& check) {
  // Each reading gets its own store, so no value leaks into the next case.
  const auto read = [](std::optional<Json> value) {
    InMemoryDefaults defaults;
    if (value) defaults.set(AgingConfig::staleDaysKey, *value);
    return AgingConfig::fromDefaults(defaults).staleAfterDays;
  };
  check("setting: absent gives 7", read(std::nullopt) == 7);
  check("setting: 10 gives 10", read(10) == 10);
  check("setting: -1 gives 7", read(-1) == 7);
  check("setting: text gives 7", read("soon") == 7);
}

void scanFlags(const Check& check) {
  const ProactiveEngine::CommitmentsBySpace by = {
      {"acme", {owed("ship the deck", "2026-07-01"), owed("send the quote", "2026-07-12")}}};
  const auto display = [](const std::string&) { return std::string("Acme"); };
  const auto nudges = ProactiveEngine::scan(by, display, {}, {}, kToday, 7);
  // Points into the list of nudges, or is null when the text is missing; the checks below test the
  // pointer before using it.
  const auto find = [&](const std::string& description) -> const Nudge* {
    for (const auto& n : nudges) {
      if (n.description == description) return &n;
    }
    return nullptr;
  };
  const Nudge* old = find("ship the deck");
  const Nudge* recent = find("send the quote");
  check("scan: a stale item is kept", nudges.size() == 2 && old && recent);
  check("scan: 15 days overdue is ageing", old && old->aging);
  check("scan: 4 days overdue is not", recent && !recent->aging);
  check("scan: both are overdue with urgency 3",
        old && recent && old->status == Nudge::Status::overdue &&
            recent->status == Nudge::Status::overdue && old->urgency == 3 && recent->urgency == 3);
  // Urgency and headline are equal, so the detail decides: "send" sorts before "ship", although it
  // was entered second.
  check("scan: within a space the description decides the order",
        nudges.size() == 2 && nudges[0].description == "send the quote");
}

}  // namespace

void runPrecisionSelftest(const Check& check) {
  staleRule(check);
  setting(check);
  scanFlags(check);
}

}  // namespace lumo
