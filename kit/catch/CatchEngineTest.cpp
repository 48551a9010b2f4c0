/*
 * Runs the engine on small hand-built ledgers and checks the kind, delta, corrected total and
 * wording of what it finds, then checks the label and title folding used by the sheet fix. Ledgers
 * are mostly built with usd(), which takes whole dollars; cases that turn on single cents write
 * minor units directly and leave the currency empty.
 */
#include "kit/catch/CatchEngine.hpp"

#include <gtest/gtest.h>

#include "kit/catch/CatchFixSafety.hpp"

namespace lumo {
namespace {

Money usd(std::int64_t dollars) { return {dollars * 100, "USD"}; }
LineItem row(std::string label, Money amount, std::optional<std::string> at = std::nullopt) {
  return {std::move(label), std::move(amount), std::move(at)};
}

TEST(CatchEngine, FindsTheDoubleCountedRunwayRow) {
  // The rows sum to 8000 + 1300 + 13700 + 13700 = 36700, exactly the declared total. The mismatch
  // check therefore sees no gap, and the repeat is the only catch.
  const Ledger runway{"runway-model · Jun burn",
                      {row("Salaries", usd(8000), "row 3"), row("AWS", usd(1300), "row 4"),
                       row("Contractor — Metro build", usd(13700), "row 6"),
                       row("Contractor — Metro build", usd(13700), "row 9")},
                      usd(36700),
                      "B10"};
  const auto catches = CatchEngine::detect(runway);
  ASSERT_EQ(catches.size(), 1u);
  const Catch& c = catches[0];
  EXPECT_EQ(c.kind, CatchKind::doubleCount);
  EXPECT_EQ(c.headline, "Found an error");
  EXPECT_EQ(c.delta, usd(13700));
  // 36700 less one copy of 13700.
  EXPECT_EQ(c.corrected, usd(23000));
  EXPECT_EQ(c.declared, usd(36700));
  EXPECT_EQ(c.locators, (std::vector<std::string>{"row 6", "row 9"}));
  EXPECT_EQ(c.evidence.size(), 2u);
  EXPECT_EQ(c.detail,
            "\"Contractor — Metro build\" is counted 2\u00D7 (row 6 and row 9) — that "
            "double-counts $13,700.00. The rows should total $23,000.00, not $36,700.00.");
}

TEST(CatchEngine, FindsATotalThatDoesNotAddUp) {
  // No row repeats, and 100 + 200 = 300 against 350 leaves a gap of 5000 minor units, far over the
  // tolerance of 2 for two rows.
  const Ledger bad{"bad total", {row("A", usd(100)), row("B", usd(200))}, usd(350), "C3"};
  const auto catches = CatchEngine::detect(bad);
  ASSERT_EQ(catches.size(), 1u);
  EXPECT_EQ(catches[0].kind, CatchKind::totalMismatch);
  EXPECT_EQ(catches[0].delta, usd(50));
  EXPECT_EQ(catches[0].corrected, usd(300));
  EXPECT_EQ(catches[0].locators, (std::vector<std::string>{"C3"}));
  EXPECT_EQ(catches[0].evidence, bad.items);
  EXPECT_EQ(catches[0].detail,
            "The total reads $350.00 but the rows add up to $300.00 — off by $50.00.");
}

TEST(CatchEngine, QuietLedgers) {
  // Each ledger stays just on the quiet side of one rule: equal amounts under different labels; 3
  // × 3333 = 9999 against 10000, a gap of 1 where 3 is allowed; no rows; a repeat worth nothing;
  // one label with amounts a cent apart; and a sum outside Money's range.
  const Ledger quiet[] = {
      {"two $500s", {row("Hosting", usd(500)), row("Domains", usd(500))}, usd(1000), {}},
      {"rounding",
       {row("A", {3333, ""}), row("B", {3333, ""}), row("C", {3333, ""})},
       Money{10000, ""},
       {}},
      {"empty", {}, {}, {}},
      {"zeros", {row("x", usd(0)), row("x", usd(0))}, usd(0), {}},
      {"cent apart", {row("Fee", {100, ""}), row("Fee", {101, ""})}, {}, {}},
      {"overflow", {row("x", {Money::limit - 1, ""}), row("x", {Money::limit - 1, ""})}, {}, {}},
  };
  // The streamed title tells which ledger of the table failed.
  for (const auto& ledger : quiet) EXPECT_TRUE(CatchEngine::detect(ledger).empty()) << ledger.title;
}

TEST(CatchEngine, ToleranceIsOneCentPerRow) {
  // Three rows: a gap of 3 cents is within, 4 is not.
  const auto ledger = [](std::int64_t declared) {
    // The rows add up to 600, so the gap is the declared value less 600.
    return Ledger{"t",
                  {row("A", {100, ""}), row("B", {200, ""}), row("C", {300, ""})},
                  Money{declared, ""},
                  {}};
  };
  EXPECT_TRUE(CatchEngine::detect(ledger(603)).empty());
  EXPECT_EQ(CatchEngine::detect(ledger(604)).size(), 1u);
}

TEST(CatchEngine, RanksBothCatchesByDelta) {
  // The rows sum to 5100 against 6000, a gap of 900 dollars. The repeated row's 450 is nowhere
  // near that gap, so it does not explain it, and both catches are reported with the larger first.
  const Ledger both{"both",
                    {row("Hosting", usd(450), "r2"), row("SaaS", usd(1200), "r3"),
                     row("Hosting", usd(450), "r4"), row("Travel", usd(3000), "r5")},
                    usd(6000),
                    "r6"};
  const auto catches = CatchEngine::detect(both);
  ASSERT_EQ(catches.size(), 2u);
  EXPECT_EQ(catches[0].kind, CatchKind::totalMismatch);
  EXPECT_EQ(catches[0].delta, usd(900));
  EXPECT_EQ(catches[1].delta, usd(450));
  // 5100 less the extra 450; the declared 6000 plays no part in a double count's corrected value.
  EXPECT_EQ(catches[1].corrected, usd(4650));

  // The smaller pair comes first, which shows that the size of the excess decides and not the row
  // order. With no declared total there is no mismatch to outrank it.
  const Ledger pairs{"pairs",
                     {row("Small", usd(100)), row("Small", usd(100)), row("Big", usd(5000)),
                      row("Big", usd(5000))},
                     {},
                     {}};
  EXPECT_EQ(CatchEngine::detect(pairs).at(0).delta, usd(5000));

  // A double count that explains the whole gap is the only catch.
  const Ledger explained{
      "t", {row("A", usd(100)), row("A", usd(100)), row("B", usd(50))}, usd(150), {}};
  // The rows sum to 250 against 150, and the gap of 100 equals the delta of the repeated row.
  const auto only = CatchEngine::detect(explained);
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].kind, CatchKind::doubleCount);
}

TEST(CatchEngine, GroupsAndSignsOfDuplicates) {
  // Three equal rows, one located: twice the amount, no parenthesis.
  const Ledger three{
      "t", {row("Fee", usd(900), "r1"), row("fee", usd(900)), row("FEE", usd(900))}, {}, {}};
  // The three spellings fold to one key, and the text quotes the first row's. Two extra copies
  // make 1800, and 2700 - 1800 leaves 900.
  const Catch c = CatchEngine::detect(three).at(0);
  EXPECT_EQ(c.delta, usd(1800));
  EXPECT_EQ(c.corrected, usd(900));
  EXPECT_EQ(c.detail,
            "\"Fee\" is counted 3\u00D7 — that double-counts $1,800.00. The rows should total "
            "$900.00, not $2,700.00.");
  // A negative pair in a negative ledger: the excess is positive, the total moves up.
  const Ledger refunds{"t", {row("Refund", usd(-200)), row("Refund", usd(-200))}, {}, {}};
  // The sum is -400, and taking one -200 off it gives -200.
  const Catch r = CatchEngine::detect(refunds).at(0);
  EXPECT_EQ(r.delta, usd(200));
  EXPECT_EQ(r.corrected, usd(-200));
  // A duplicate whose sign differs from the total's: removing it gives the declared total.
  const Ledger mixed{
      "t", {row("Sale", usd(1000)), row("Fee", usd(-200)), row("Fee", usd(-200))}, usd(800), {}};
  // The sum is 1000 - 200 - 200 = 600, and removing one -200 gives 800. The gap to the declared
  // total is 200, the same as the delta, so no mismatch joins the catch.
  const auto m = CatchEngine::detect(mixed);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].corrected, usd(800));
  EXPECT_EQ(m[0].declared, usd(600));
}

TEST(CatchEngine, FiveHundredIdenticalRows) {
  Ledger many{"t", std::vector<LineItem>(500, row("Same", usd(10))), {}, {}};
  // 499 extra copies at 10 dollars make 4990, which leaves 10 of the 5000.
  const Catch c = CatchEngine::detect(many).at(0);
  EXPECT_EQ(c.delta, usd(4990));
  EXPECT_EQ(c.corrected, usd(10));
  EXPECT_TRUE(c.detail.starts_with("\"Same\" is counted 500\u00D7 — "));
}

TEST(CatchFixSafety, FoldsLabelsAndTitles) {
  EXPECT_EQ(CatchFixSafety::normLabel("Contractor —  Metro  build"), "contractor — metro build");
  // Both tables share this type; in the titles table the labels flag holds the result expected
  // from titleMatches().
  struct Case {
    std::string a, b;
    bool labels;
  };
  // Folded labels must be equal in full: a shared prefix such as "AWS" in "AWS backup" is no
  // match.
  const Case labels[] = {
      {"AWS", "AWS", true},         {"aws", "AWS", true},
      {"  AWS  ", "AWS", true},     {"Contractor   —  Metro", "Contractor — Metro", true},
      {"AWS", "AWS backup", false}, {"Contractor", "Contractor — Metro build", false},
      {"", "AWS", false},           {"rent-may", "rent may", false},
  };
  for (const auto& c : labels)
    EXPECT_EQ(CatchFixSafety::labelMatches(c.a, c.b), c.labels) << c.a << " / " << c.b;
  // Only one extension comes off each side, so "report.xlsx.numbers" shrinks to "report.xlsx"
  // while "report.xlsx" shrinks to "report", and the two differ.
  const Case titles[] = {
      {"runway-model", "runway-model", true},
      {"Runway-Model", "runway-model", true},
      {"runway-model.numbers", "runway-model", true},
      {"runway-model", "runway-model.numbers", true},
      {"budget.xlsx", "budget", true},
      {"a.csv", "a.xlsx", true},
      {"op-ledger", "op-ledger.ods", true},
      {"op-ledger.fods", "op-ledger", true},
      {"runway-model", "payroll-2026", false},
      {"runway.numbers", "payroll.numbers", false},
      {"runway-model", "", false},
      {"", "runway-model", false},
      {"report.xlsx.numbers", "report.xlsx", false},
      {".numbers", ".csv", false},
  };
  for (const auto& c : titles)
    EXPECT_EQ(CatchFixSafety::titleMatches(c.a, c.b), c.labels) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace lumo
