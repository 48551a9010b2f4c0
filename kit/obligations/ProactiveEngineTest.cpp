#include "kit/obligations/ProactiveEngine.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "kit/obligations/PrecisionSelftest.hpp"
#include "kit/obligations/test/SelftestReports.hpp"

namespace lumo {
namespace {

const std::string kToday = "2026-07-16";  // a Thursday

TEST(PrecisionSelftest, EveryCasePassesOnce) {
  test::expectEveryCasePassesOnce(runPrecisionSelftest);
}

// Weekday and month names follow the process locale: pin it.
class ProactiveEngineWording : public ::testing::Test {
 protected:
  void SetUp() override { use("en_US"); }
  void TearDown() override { use(saved_.getName()); }
  static void use(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
    ASSERT_TRUE(U_SUCCESS(status));
  }

 private:
  icu::Locale saved_ = icu::Locale::getDefault();
};

TEST_F(ProactiveEngineWording, RelativeDaysAndDueLabels) {
  struct Case {
    std::string day;
    std::string relative, overdueLabel;
  };
  const std::vector<Case> cases = {
      {"2026-07-11", "5 days ago", "5 days overdue"},
      {"2026-07-15", "yesterday", "1 day overdue"},
      {"2026-07-16", "today", "today"},
      {"2026-07-17", "tomorrow", "tomorrow"},
      {"2026-07-18", "Saturday", "Saturday"},
      {"2026-07-22", "Wednesday", "Wednesday"},
      {"2026-07-23", "Jul 23", "Jul 23"},
      {"2027-01-05", "Jan 5", "Jan 5"},
      {"next week", "next week", "next week"},
      {"2026-13-45", "2026-13-45", "2026-13-45"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProactiveEngine::relativeDay(c.day, kToday), c.relative) << c.day;
    EXPECT_EQ(ProactiveEngine::dueLabel(c.day, kToday, true), c.overdueLabel) << c.day;
    EXPECT_EQ(ProactiveEngine::dueLabel(c.day, kToday, false), c.relative) << c.day;
  }
  EXPECT_EQ(ProactiveEngine::relativeDay("2026-07-17", "not a day"), "2026-07-17");
}

TEST_F(ProactiveEngineWording, NamesFollowTheLocale) {
  use("es_ES");
  EXPECT_EQ(ProactiveEngine::relativeDay("2026-07-18", kToday), "sábado");
  use("de_DE");
  EXPECT_EQ(ProactiveEngine::relativeDay("2026-07-18", kToday), "Samstag");
}

TEST(ProactiveEngine, ClipsToOneLine) {
  struct Case {
    std::string text;
    int max;
    std::string clipped;
  };
  const std::vector<Case> cases = {
      {"send the deck (due 2026-07-20)", 40, "send the deck"},
      {"send the deck (was due 2026-07-01)  ", 40, "send the deck"},
      {"send the deck (due soon) today", 40, "send the deck (due soon) today"},
      {"  send\n the\tdeck  ", 40, "send the deck"},
      {"send the revised deck to Marta", 16, "send the…"},  // the cut ends at a word
      {"send the revised deck", 15, "send the…"},
      {"Supercalifragilistic", 5, "Super…"},
      {"héllo wörld", 8, "héllo…"},
      {"👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦", 2,
       "👩‍👩‍👧‍👦👩‍👩‍👧‍👦…"},
      {"fits", 4, "fits"},
      {"abc", 0, "…"},
      {"abc", -3, "…"},
      {"", 10, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProactiveEngine::clip(c.text, c.max), c.clipped) << c.text << " / " << c.max;
  }
}

StoredCommitment owed(std::string description, std::optional<std::string> due,
                      std::optional<bool> triaged = std::nullopt) {
  return {.description = std::move(description),
          .direction = "i_owe",
          .dueDate = std::move(due),
          .sourceFile = "x",
          .triaged = triaged};
}

std::string acme(const std::string&) { return "Acme"; }

TEST(ProactiveEngine, ScanWordsEachDueState) {
  struct Case {
    std::optional<std::string> due;
    Nudge::Status status;
    int urgency;
    std::string headline, detail;
  };
  const std::vector<Case> cases = {
      {"2026-07-10", Nudge::Status::overdue, 3, "Overdue — Acme", "ship it (was due 2026-07-10)"},
      {kToday, Nudge::Status::today, 3, "Due today — Acme", "ship it"},
      {"2026-07-17", Nudge::Status::soon, 2, "Due soon — Acme", "ship it (due 2026-07-17)"},
      {"2026-07-18", Nudge::Status::soon, 2, "Due soon — Acme", "ship it (due 2026-07-18)"},
      {"2026-07-19", Nudge::Status::open, 1, "Open — Acme", "ship it (due 2026-07-19)"},
      {"next week", Nudge::Status::open, 1, "Open — Acme", "ship it (due next week)"},
      {"2026-13-45", Nudge::Status::open, 1, "Open — Acme", "ship it (due 2026-13-45)"},
      {std::nullopt, Nudge::Status::open, 1, "Open — Acme", "ship it"},
      {"", Nudge::Status::open, 1, "Open — Acme", "ship it"},  // blank is no due date
      {"  ", Nudge::Status::open, 1, "Open — Acme", "ship it"},
      {"0", Nudge::Status::overdue, 3, "Overdue — Acme", "ship it (was due 0)"},
  };
  for (const auto& c : cases) {
    const auto nudges =
        ProactiveEngine::scan({{"acme", {owed("ship it", c.due)}}}, acme, {}, {}, kToday);
    ASSERT_EQ(nudges.size(), 1u) << c.due.value_or("<none>");
    const Nudge& n = nudges[0];
    EXPECT_EQ(n.status, c.status) << c.due.value_or("<none>");
    EXPECT_EQ(n.urgency, c.urgency) << c.due.value_or("<none>");
    EXPECT_EQ(n.headline, c.headline) << c.due.value_or("<none>");
    EXPECT_EQ(n.detail, c.detail) << c.due.value_or("<none>");
    EXPECT_EQ(n.kind, Nudge::Kind::due);
    EXPECT_EQ(n.clause, "ship it");
    EXPECT_FALSE(n.aging);
  }
}

TEST(ProactiveEngine, QuietAndEmailNudgesAndTheirOrder) {
  const ProactiveEngine::CommitmentsBySpace by = {
      {"acme", {owed("triaged away", std::nullopt, true), owed("send the quote", kToday)}},
      {"beta", {owed("one thing", std::nullopt, true)}},
      {"gamma", {}},
      {"delta", {owed("left alone", std::nullopt)}},
  };
  const auto nudges = ProactiveEngine::scan(
      by, [](const std::string& s) { return s; }, {{"acme", 3}, {"beta", 5}, {"delta", 2}},
      {{"gamma", "reply to the invoice thread"}}, kToday);
  std::vector<std::string> lines;
  for (const auto& n : nudges)
    lines.push_back(std::to_string(n.urgency) + " " + n.headline + " | " + n.detail);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "3 Due today — acme | send the quote",
                       "2 Action email — gamma | reply to the invoice thread",
                       "1 Open — delta | left alone",
                       "1 acme going quiet | 3 days since you touched it — you still owe 2 things",
                       "1 beta going quiet | 5 days since you touched it — you still owe 1 thing",
                   }));
  const auto quiet = std::find_if(nudges.begin(), nudges.end(),
                                  [](const Nudge& n) { return n.kind == Nudge::Kind::quiet; });
  ASSERT_NE(quiet, nudges.end());
  EXPECT_EQ(quiet->description, "going-quiet:acme");
  EXPECT_EQ(quiet->clause, "you still owe 2 things");
  const auto pushed = ProactiveEngine::pushWorthy(nudges);
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[1].kind, Nudge::Kind::email);
}

TEST(ProactiveEngine, OrdersByHeadlineAndDetailJoined) {
  const ProactiveEngine::CommitmentsBySpace by = {
      {"A", {owed("zz", std::nullopt)}},
      {"AB", {owed("aa", std::nullopt)}},
      {"B", {owed("a", std::nullopt), owed("", std::nullopt)}},
  };
  const auto nudges = ProactiveEngine::scan(
      by, [](const std::string& s) { return s; }, {}, {}, kToday);
  std::vector<std::string> joined;
  for (const auto& n : nudges) joined.push_back(n.headline + n.detail);
  EXPECT_TRUE(std::is_sorted(joined.begin(), joined.end()));
  EXPECT_EQ(joined,
            (std::vector<std::string>{"Open — ABaa", "Open — Azz", "Open — B", "Open — Ba"}));
}

TEST(ProactiveEngine, OnlyWhatIOweBecomesANudge) {
  StoredCommitment theirs = owed("the signed SOW", "2026-07-01");
  theirs.direction = "they_owe";
  EXPECT_TRUE(ProactiveEngine::scan({{"acme", {theirs}}}, acme, {{"acme", 9}}, {}, kToday).empty());
}

TEST(ProactiveEngine, DayArithmeticIsStrict) {
  EXPECT_EQ(ProactiveEngine::daysBetween("2026-07-16", "2026-08-01"), 16);
  EXPECT_EQ(ProactiveEngine::daysBetween("2026-08-01", "2026-07-16"), -16);
  for (std::string_view bad : {"2026-13-45", "2026-7-16", "", "0", "2026-07-16T00:00:00Z"}) {
    EXPECT_EQ(ProactiveEngine::daysBetween(bad, kToday), std::nullopt) << bad;
    EXPECT_EQ(ProactiveEngine::isoDay(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(formatIso(*ProactiveEngine::isoDay("2026-07-16")), "2026-07-16T00:00:00Z");
}

TEST(AgingConfig, ReadsOnlyWholeNumbersInRange) {
  struct Case {
    Json value;
    int days;
  };
  const std::vector<Case> cases = {{0, 0},    {365, 365}, {366, 7},  {-1, 7},     {10.0, 10},
                                   {10.5, 7}, {true, 7},  {"10", 7}, {nullptr, 7}};
  for (const auto& c : cases) {
    InMemoryDefaults defaults;
    defaults.set(AgingConfig::staleDaysKey, c.value);
    EXPECT_EQ(AgingConfig::fromDefaults(defaults).staleAfterDays, c.days) << c.value.dump();
  }
}

TEST(Nudge, KindsAndStatusesReadTheirNames) {
  for (auto kind : {Nudge::Kind::due, Nudge::Kind::quiet, Nudge::Kind::email, Nudge::Kind::focus}) {
    EXPECT_EQ(parseNudgeKind(toString(kind)), kind);
  }
  for (auto status : {Nudge::Status::overdue, Nudge::Status::today, Nudge::Status::soon,
                      Nudge::Status::open, Nudge::Status::quiet, Nudge::Status::email}) {
    EXPECT_EQ(parseNudgeStatus(toString(status)), status);
  }
  EXPECT_EQ(parseNudgeKind("Due"), std::nullopt);
  EXPECT_EQ(parseNudgeStatus("late"), std::nullopt);
}

}  // namespace
}  // namespace lumo
