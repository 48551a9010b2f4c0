#include "kit/obligations/WaitingOn.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kit/obligations/WaitingOnSelftest.hpp"
#include "kit/obligations/test/SelftestReports.hpp"

namespace lumo {
namespace {

TEST(WaitingOnSelftest, EveryCasePassesOnce) {
  test::expectEveryCasePassesOnce(runWaitingOnSelftest);
}

TEST(WaitingOn, OddDueDatesAndObservationTimesDegradeQuietly) {
  struct Case {
    std::optional<std::string> due;
    std::optional<std::string> observedAt;
    std::string label;
    bool prominent;
  };
  const std::vector<Case> cases = {
      {"2026-13-45", std::nullopt, "promised 2026-13-45", false},  // sorts after today
      {"2026-01-45", std::nullopt, "promised 2026-01-45", true},   // overdue by its shape
      {"", std::nullopt, "waiting", false},
      {" ", "2026-07-16T09:00:00Z", "waiting", false},
      {"next week", "2026-07-01", "promised next week", true},
      {"0", "2026-07-1", "promised 0", false},
      {" 2026-07-17 ", "yesterday", "promised Fri", false},
      {"2026-07-17", "", "promised Fri", false},
      {"٢٠٢٦-٠٧-١٧", "2026-07-15T09:00:00Z", "promised ٢٠٢٦-٠٧-١٧", false},
  };
  for (const auto& c : cases) {
    const std::string name = c.due.value_or("<none>") + " / " + c.observedAt.value_or("<none>");
    EXPECT_EQ(WaitingOn::promisedLabel(c.due), c.label) << name;
    EXPECT_EQ(WaitingOn::isProminent(c.due, c.observedAt, "2026-07-16", 4), c.prominent) << name;
  }
  EXPECT_EQ(WaitingOn::isProminent(std::nullopt, "2026-07-16T00:00:00Z", "2026-07-16", -5), true);
}

TEST(WaitingOn, CalendarDatesAreTenCharactersWithDashes) {
  EXPECT_TRUE(WaitingOn::isCalendarDate("2026-07-16"));
  EXPECT_TRUE(WaitingOn::isCalendarDate("2026-13-45"));  // no range test
  EXPECT_TRUE(WaitingOn::isCalendarDate("٢٠٢٦-٠٧-١٧"));  // any numerals
  for (std::string_view text : {"", "2026-7-16", "2026/07/16", "2026-07-16Z", "20260716--",
                                "next week", "2026-07-1x", " 2026-07-16"}) {
    EXPECT_FALSE(WaitingOn::isCalendarDate(text)) << text;
  }
  EXPECT_EQ(WaitingOn::weekday("2026-07-17", true), "Friday");
  EXPECT_EQ(WaitingOn::weekday("2026-07-19", false), "Sun");
  EXPECT_EQ(WaitingOn::weekday("2026-13-45", false), std::nullopt);
  EXPECT_EQ(WaitingOn::addDays("2026-12-30", 3), "2027-01-02");
  EXPECT_EQ(WaitingOn::addDays("2026-03-01", -1), "2026-02-28");
  EXPECT_EQ(WaitingOn::addDays("soon", 1), std::nullopt);
}

TEST(WaitingOn, KeysWithBarsInsideDescriptionsStayExact) {
  const WaitingOn::CommitmentsBySpace by = {
      {"acme",
       {{.description = "a|b", .direction = "they_owe"},
        {.description = "b", .direction = "they_owe"}}},
      {"acme|a", {{.description = "b", .direction = "they_owe"}}},
  };
  const std::vector<CommitmentResolution> resolutions = {
      {.key = "acme|a|b", .status = CommitmentResolution::Status::done, .until = {}, .at = "x"}};
  const auto items = WaitingOn::list(by, [](const std::string& s) { return s; }, resolutions,
                                     "2026-07-16", 4, "", {});
  // "acme|a|b" is the key of both ("acme", "a|b") and ("acme|a", "b"): both hidden, as
  // the ledger's key form cannot tell them apart; "acme|b" stays.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].space, "acme");
  EXPECT_EQ(items[0].description, "b");
}

TEST(WaitingOn, AVerdictHidesItsItemUnderAnEquivalentSpelling) {
  const WaitingOn::CommitmentsBySpace by = {
      {"acme",
       {{.description = "the caf\u00e9 menu", .direction = "they_owe"},
        {.description = "the cafe\u0301 photos", .direction = "they_owe"},
        {.description = "the cafe menu", .direction = "they_owe"}}},
  };
  const std::vector<CommitmentResolution> resolutions = {
      {.key = "acme|the cafe\u0301 menu", .status = CommitmentResolution::Status::done, .at = "x"},
      {.key = "acme|the caf\u00e9 photos",
       .status = CommitmentResolution::Status::dismissed,
       .at = "x"}};
  const auto items = WaitingOn::list(by, [](const std::string& s) { return s; }, resolutions,
                                     "2026-07-16", 4, "", {});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].description, "the cafe menu");
}

// The references are sorted by what orders them, kept apart from the records, and a day's
// prominence is worked out once for the records observed on it: the same order and the
// same prominence as the items themselves give, with ASCII due dates (sorted as numbers)
// and with a due date in other numerals among them.
TEST(WaitingOn, TheReferencesAreInTheItemsOrder) {
  for (const bool otherNumerals : {false, true}) {
    std::vector<std::optional<std::string>> due = {
        std::nullopt, "2026-07-10", "2026-07-20", "2026-07-16", "friday",
        "2026-01-45", "",           "2025-12-31", "2027-01-01", "0999-07-10"};
    if (otherNumerals) due.push_back("٢٠٢٦-٠٧-١٠");
    const std::vector<std::optional<std::string>> observed = {
        std::nullopt,           "2026-07-01T09:00:00Z", "2026-07-01T18:00:00Z",
        "2026-07-14T08:00:00Z", "2026-07-14",           "yesterday",
        "2026-07-15T23:59:59Z", "٢٠٢٦-٠٧-١٤",           "2026-07-1"};
    WaitingOn::CommitmentsBySpace by;
    for (const std::string space : {"acme", "acme-east", "acme2", "blue"}) {
      auto& records = by[space];
      for (std::size_t i = 0; i < 60; ++i) {
        records.push_back({.description = "Their part " + std::to_string(i % 17),
                           .direction = i % 5 == 2 ? "i_owe" : "they_owe",
                           .dueDate = due[(i + space.size()) % due.size()],
                           .observedAt = observed[(i * 5 + space.size()) % observed.size()]});
      }
    }
    const auto display = [](const std::string& s) { return "The " + s; };
    const std::vector<CommitmentResolution> none;
    const ResolutionIndex latest(none);
    const auto refs = WaitingOn::partitionRefs(by, display, latest, "2026-07-16", 4, "", {});
    std::vector<WaitingItem> expected;
    for (const auto& [space, records] : by)
      for (const auto& c : records) {
        if (c.direction != "they_owe") continue;
        WaitingItem item{.space = space, .description = c.description, .dueDate = c.dueDate};
        item.prominent = WaitingOn::isProminent(c.dueDate, c.observedAt, "2026-07-16", 4);
        expected.push_back(item);
      }
    std::stable_sort(expected.begin(), expected.end(), WaitingOn::order);
    ASSERT_EQ(refs.waiting.size(), expected.size()) << otherNumerals;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto item = refs.item(refs.waiting[i]);
      EXPECT_EQ(item.space, expected[i].space) << i << " " << otherNumerals;
      EXPECT_EQ(item.description, expected[i].description) << i << " " << otherNumerals;
      EXPECT_EQ(item.dueDate, expected[i].dueDate) << i << " " << otherNumerals;
      EXPECT_EQ(item.prominent, expected[i].prominent) << i << " " << otherNumerals;
    }
  }
}

// The words of a description as the self-task rule reads them, at the edges of a text:
// where "to" stands, what follows it, and texts that must be collapsed first.
TEST(WaitingCounterparty, SelfTaskWordsAtTheEdges) {
  struct Case {
    const char* description;
    bool selfTask;
  };
  const std::vector<Case> cases = {
      {"Review", true},
      {"review the numbers", true},
      {"Marta to review", true},
      {"Marta to review.", true},
      {"Marta to Review the numbers", true},
      {"Marta TO review", true},
      {"Marta and Li to review", true},
      {"Marta to", false},
      {"Marta", false},
      {"Marta tomorrow review", false},
      {"Marta to send, then to review", false},  // the first "to" decides
      {"to review the numbers", false},
      {"Marta: to review", false},
      {"The plan to review", false},
      {"  Marta   to\treview  ", true},
      {"Marta to\nreview", true},
      {"Marta\u00a0to review", true},  // a no-break space collapses to a space
      {"Mart\u00e9 to review", true},
      {" ", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WaitingCounterparty::isSelfTask(c.description, "Quillmar", "Ana Lee", {}), c.selfTask)
        << c.description;
  }
}

TEST(WaitingOnConfig, ReadsOnlyWholeNumbersInRange) {
  struct Case {
    Json value;
    std::int64_t days;
  };
  const std::vector<Case> cases = {
      {0, 0},
      {60, 60},
      {61, 4},
      {-1, 4},
      {7.0, 7},
      {7.5, 4},
      {true, 4},
      {false, 4},
      {"7", 4},
      {nullptr, 4},
      {Json::array({7}), 4},
  };
  for (const auto& c : cases) {
    InMemoryDefaults defaults;
    defaults.set(WaitingOnConfig::nudgeDaysKey, c.value);
    EXPECT_EQ(WaitingOnConfig::fromDefaults(defaults).nudgeAfterDays, c.days) << c.value.dump();
  }
  EXPECT_EQ(WaitingOnConfig::sanitizedAliases(Json::array({" Ana ", "", "  ", 3, "Ana", nullptr})),
            (std::vector<std::string>{"Ana", "Ana"}));
  EXPECT_TRUE(WaitingOnConfig::sanitizedAliases(std::nullopt).empty());
  EXPECT_TRUE(WaitingOnConfig::sanitizedAliases(Json{{"a", "Ana"}}).empty());
}

}  // namespace
}  // namespace lumo
