/*
 * Exercises the triage scoring, ranking, splitting and snoozing through TriagePlan's static calls,
 * plus its built-in selftest. Each test builds small inputs with one shared helper, passes today's
 * date as plain text, and compares the order of space names, the sizes of the lists or the sets of
 * keys. The tests share no state, so they can run in any order. Expected orders depend on the keys
 * the helper produces, so changing its texts changes the expectations.
 */
#include "kit/briefs/TriagePlan.hpp"

#include <gtest/gtest.h>
#include <filesystem>

namespace lumo {
namespace {

// Builds an input whose key is predictable: space "a" gets the description "item of a", and its
// key is then "a|item of a". Leaving out the last two arguments gives an input that is not
// openable and was never observed.
TriageInput input(std::string space, std::string direction, std::optional<std::string> due,
                  bool openable = false, std::optional<std::string> observed = std::nullopt) {
  // The space is copied here, not moved, because the next two initialisers still read it and
  // braces evaluate left to right.
  return {space,
          "Display " + space,
          "item of " + space,
          std::move(direction),
          std::move(due),
          std::move(observed),
          openable};
}

std::vector<std::string> spacesOf(const std::vector<RankedTriageItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.input.space);
  return out;
}

// Counts the entries directly inside the temp directory whose names start with the prefix; rfind
// from position 0 can match only at the start, and each match adds 1.
int scratchFolders(const std::string& prefix) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    n += e.path().filename().string().rfind(prefix, 0) == 0;
  return n;
}

TEST(TriagePlanSelftest, EveryCheckPassesAndNoScratchFolderStays) {
  // Counting before and after, rather than expecting zero, keeps folders left by earlier runs from
  // failing the test.
  const int before = scratchFolders("lumo-snooze-");
  std::vector<std::pair<std::string, bool>> results;
  runTriagePlanSelftest([&](const std::string& d, bool ok) { results.emplace_back(d, ok); });
  // Pins the number of checks, so a selftest that stops early or drops one fails even when all the
  // reported ones pass. Adding a check there means raising this number.
  ASSERT_EQ(results.size(), 37u);
  for (const auto& [description, ok] : results) EXPECT_TRUE(ok) << description;
  EXPECT_EQ(scratchFolders("lumo-snooze-"), before);
}

TEST(TriagePlan, DueTextsThatAreNotPlainDays) {
  struct Case {
    std::optional<std::string> due;
    std::string today;
    int score;  // of an i_owe, not openable input
    bool overdue, dueToday;
  };
  // An i_owe input scores 1 by itself. A past due day adds 3, giving 4, and a due day equal to
  // today adds 2, giving 3. A text that is not exactly a day, even by one trailing space, adds
  // nothing.
  const std::vector<Case> cases = {
      {"next week", "2026-07-16", 1, false, false},
      {"2026-13-45", "2026-07-16", 1, false, false},  // a calendar date in form: ranges ignored
      {"2026-13-45", "2027-01-01", 4, true, false},
      {"2026-07-10", "today", 1, false, false},  // a today that is no date drops every weight
      {"2026-07-16", "2026-07-16", 3, false, true},
      {"2026-07-16 ", "2026-07-16", 1, false, false},
      {"\u0662\u0660\u0662\u0666-\u0660\u0667-\u0661\u0666",
       "\u0662\u0660\u0662\u0666-\u0660"
       "\u0667-\u0661\u0666",
       3, false, true},  // Arabic-Indic digits are numeric characters
      {"", "2026-07-16", 1, false, false},
      {std::nullopt, "2026-07-16", 1, false, false},
  };
  for (const auto& c : cases) {
    const auto in = input("acme", "i_owe", c.due);
    const std::string label = c.due.value_or("(none)") + " / " + c.today;
    EXPECT_EQ(TriagePlan::score(in, c.today), c.score) << label;
    EXPECT_EQ(TriagePlan::isOverdue(in, c.today), c.overdue) << label;
    EXPECT_EQ(TriagePlan::isDueToday(in, c.today), c.dueToday) << label;
  }
}

TEST(TriagePlan, OrderFallsThroughScoreDueObservedAndKey) {
  // Listed in reverse of the wanted order, more or less, so a sort that did nothing could not
  // pass. The trailing comments give each score and the field that decides its place.
  const std::vector<TriageInput> inputs = {
      input("k", "they_owe", std::nullopt),                              // 0
      input("j", "i_owe", std::nullopt),                                 // 1, no observed, key j
      input("i", "i_owe", std::nullopt),                                 // 1, no observed, key i
      input("h", "i_owe", std::nullopt, false, "2026-07-01T09:00:00Z"),  // 1, observed
      input("g", "i_owe", std::nullopt, false, "2026-07-02T09:00:00Z"),  // 1, observed later
      input("f", "i_owe", "next week"),                                  // 1, freeform = undated
      input("e", "i_owe", "2026-09-01"),                                 // 1, dated future
      input("d", "i_owe", "2026-08-01"),                                 // 1, dated sooner
      input("c", "they_owe", "2026-07-01"),                              // 3, overdue
  };
  const auto ranked = TriagePlan::rank(inputs, "2026-07-16", {});
  // c leads with score 3. Among the 1s, dated inputs go first, sooner before later (d, e), then
  // undated ones by latest observation (g, h), then the unobserved by key (f, i, j). k scores 0
  // and closes.
  EXPECT_EQ(spacesOf(ranked),
            (std::vector<std::string>{"c", "d", "e", "g", "h", "f", "i", "j", "k"}));
  // A today that is no date keeps the date order but removes the due weight.
  const auto noDay = TriagePlan::rank(inputs, "", {});
  // c falls from 3 to 0 without its overdue weight, so it drops behind every 1, yet its date still
  // puts it ahead of k.
  EXPECT_EQ(spacesOf(noDay),
            (std::vector<std::string>{"d", "e", "g", "h", "f", "i", "j", "c", "k"}));
}

TEST(TriagePlan, DuplicateKeysStayTwoInputsButOneTopKey) {
  const std::vector<TriageInput> inputs = {input("a", "i_owe", std::nullopt),
                                           input("a", "i_owe", std::nullopt),
                                           input("b", "they_owe", std::nullopt)};
  // Both copies of "a" score 1 against 0 for "b", so they fill the two top places; the key set
  // then folds them into one entry.
  const auto split = TriagePlan::plan(inputs, "2026-07-16", {}, 2);
  EXPECT_EQ(spacesOf(split.top), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(TriagePlan::topKeys(inputs, "2026-07-16", {}, 2),
            (std::set<std::string>{"a|item of a"}));
}

TEST(TriagePlan, CapsBeyondTheEnds) {
  const std::vector<TriageInput> inputs = {input("a", "i_owe", std::nullopt),
                                           input("b", "they_owe", std::nullopt)};
  // The second value is the smallest int, written as a subtraction because 2147483648 does not fit
  // an int as a literal. A negative cap must act like zero: nothing on top, everything in the
  // rest.
  for (const int top : {-1, -2147483647 - 1}) {
    const auto split = TriagePlan::plan(inputs, "2026-07-16", {}, top);
    EXPECT_TRUE(split.top.empty()) << top;
    EXPECT_EQ(split.rest.size(), 2u) << top;
  }
  EXPECT_EQ(TriagePlan::plan(inputs, "2026-07-16", {}, 2147483647).top.size(), 2u);
  const auto empty = TriagePlan::plan({}, "2026-07-16", {}, 5);
  EXPECT_TRUE(empty.top.empty() && empty.rest.empty());
  EXPECT_TRUE(TriagePlan::topKeys({}, "2026-07-16", {}, 5).empty());
}

TEST(TriagePlan, SnoozeMatchesTheWholeKeyAsCanonicalText) {
  // "Café" written precomposed in the input and decomposed in the snooze set.
  TriageInput cafe = input("acme", "i_owe", std::nullopt);
  cafe.description = "Caf\u00E9 invoice";
  const std::vector<TriageInput> inputs = {cafe, input("beta", "i_owe", std::nullopt)};
  struct Case {
    std::string snoozed;
    std::size_t kept;
  };
  // kept is what remains of the two inputs: 1 when the snooze hits the café one, 2 when it hits
  // nothing. Either encoding of the accent matches, but a trailing space, another letter case or
  // only the first part of the key does not.
  const std::vector<Case> cases = {
      {"acme|Cafe\u0301 invoice", 1},
      {"acme|Caf\u00E9 invoice", 1},
      {"acme|Caf\u00E9 invoice ", 2},
      {"Acme|Caf\u00E9 invoice", 2},
      {"acme|", 2},
      {"acme", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TriagePlan::rank(inputs, "2026-07-16", {c.snoozed}).size(), c.kept) << c.snoozed;
}

TEST(TriagePlan, KeysTieBreakAsCanonicalText) {
  // Equal but for the accent's encoding: neither goes first, so the sort keeps input order.
  TriageInput a = input("acme", "i_owe", std::nullopt), b = a;
  a.description = "Cafe\u0301";
  b.description = "Caf\u00E9";
  const RankedTriageItem ra{a, 1, ""}, rb{b, 1, ""};
  // False in both directions is how a comparator says "equivalent". If one direction were true,
  // the accent's encoding would decide the order.
  EXPECT_FALSE(TriagePlan::orderBefore(ra, rb));
  EXPECT_FALSE(TriagePlan::orderBefore(rb, ra));
}

// The first few of a long ranking are the ranking's first few, ties and canonically equal
// keys in input order included.
TEST(TriagePlan, TopIsTheHeadOfTheWholeRanking) {
  // The moduli mix the fields so that scores, dates and keys collide often. Inputs 1 and 29, for
  // example, come out alike in every field.
  std::vector<TriageInput> inputs;
  for (int i = 0; i < 60; ++i) {
    // Every fifth input gets a day from 2026-07-01 to 2026-07-09, on both sides of the 2026-07-05
    // used as today; input 40 gets 1 + 40 % 9 = 5 and is due that very day.
    auto in = input("s" + std::to_string(i % 7), i % 2 ? "i_owe" : "they_owe",
                    i % 5 == 0 ? std::optional<std::string>("2026-07-0" + std::to_string(1 + i % 9))
                               : std::nullopt,
                    i % 3 == 0,
                    i % 4 ? std::optional<std::string>("2026-07-01T10:00:00Z") : std::nullopt);
    if (i % 11 == 0) in.description = i % 2 ? "Cafe\u0301" : "Caf\u00E9";
    inputs.push_back(std::move(in));
  }
  // Covers none, one, a few, all but one, exactly all and more than the 60 there are.
  for (const std::size_t n : {0u, 1u, 5u, 59u, 60u, 100u}) {
    const auto head = TriagePlan::plan(inputs, "2026-07-05", {}, static_cast<int>(n)).top;
    EXPECT_EQ(TriagePlan::top(inputs, "2026-07-05", n), head) << n;
  }
}

}  // namespace
}  // namespace lumo
