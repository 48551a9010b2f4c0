/*
 * Feeds literal lines, text and cell grids to the sheet readers and compares the drafts that come
 * back. Text goes through scan or sections, which ask for a sign of money and number the rows
 * themselves. Grids go through sectionsStructured, which accepts plain numbers and keeps the
 * references found in the cells. The label and amount helpers are then tried alone, and the last
 * test covers a draft's JSON form.
 */
#include "kit/catch/SheetScan.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Row = LedgerDraft::Row;
using Lines = std::vector<std::string>;

// References count items, not lines: the heading has no amount, so Salaries on the second line is
// "row 1". Both equal rows must survive, since the declared 36,700 is only reached with 13,700
// counted twice.
TEST(SheetScan, ScanPairsLabelsWithAmounts) {
  const auto draft = SheetScan::scan(Lines{"runway-model — June", "Salaries  $8,000", "AWS  $1,300",
                                           "Contractor — Metro build  $13,700",
                                           "Contractor — Metro build  $13,700", "Total  $36,700"},
                                     "Jun");
  EXPECT_EQ(draft.title, "Jun");
  EXPECT_EQ(draft.rows, (std::vector<Row>{{"Salaries", "$8,000", "row 1"},
                                          {"AWS", "$1,300", "row 2"},
                                          {"Contractor — Metro build", "$13,700", "row 3"},
                                          {"Contractor — Metro build", "$13,700", "row 4"}}));
  EXPECT_EQ(draft.declared_total, "$36,700");
  EXPECT_EQ(draft.total_cell, "total");
}

// A label without an amount waits for a bare amount on the next line, and the total pairs up the
// same way. The total is kept as declared, not checked: these rows add up to 8,500, not 9,000.
TEST(SheetScan, ScanPairsALabelLineWithTheNextBareAmount) {
  const auto draft = SheetScan::scan(
      Lines{"Design", "$2,000", "Dev", "$5,500", "Hosting", "$1,000", "Total", "$9,000"}, "t");
  EXPECT_EQ(draft.rows, (std::vector<Row>{{"Design", "$2,000", "row 1"},
                                          {"Dev", "$5,500", "row 2"},
                                          {"Hosting", "$1,000", "row 3"}}));
  EXPECT_EQ(draft.declared_total, "$9,000");
}

TEST(SheetScan, ScanOfLinesAndProse) {
  struct Case {
    Lines lines;
    std::vector<Row> rows;
    std::optional<std::string> total;
  };
  // Some outcomes are easy to misread. "Rent" is dropped because a total line follows it instead
  // of a bare amount. After "Total  $5" the line "Sum  $6" becomes neither total nor row. An
  // amount without a label, as in "$13,700.00 row 6", gives no row. "Label 2" does not wait for
  // the "$5" below it, although "Fees:" does.
  const Case cases[] = {
      {{"Milestone 1  MX$40,000", "Milestone 2  MX$60,000", "Total  MX$100,000"},
       {{"Milestone 1", "MX$40,000", "row 1"}, {"Milestone 2", "MX$60,000", "row 2"}},
       "MX$100,000"},
      {{"Total revenue grew to $5M in 2024"}, {{"Total revenue grew to", "$5M", "row 1"}}, {}},
      {{"Our runway extended by 22% this quarter", "We hired 15 people"}, {}, {}},
      {{"Salaries $8,000.00 row 3"}, {{"Salaries", "$8,000.00", "row 1"}}, {}},
      {{"Rent", "Total $36,700.00 B10"}, {}, "$36,700.00"},
      {{"$13,700.00 row 6", "$13,700.00 row 9"}, {}, {}},
      {{"Fees:", "(1,200)"}, {{"Fees:", "(1,200)", "row 1"}}, {}},
      // An amount sign is needed: years, counts and percentages are not amounts.
      {{"Year  2024", "Count  15", "Share  22%", "Loss  −500"}, {}, {}},
      {{"#", "\u0661\u0662\u0663"}, {}, {}},
      {{"🚀 Launch  $1,000"}, {{"🚀 Launch", "$1,000", "row 1"}}, {}},
      {{"Rent\t$900\tB2\r"}, {{"Rent", "$900", "row 1"}}, {}},
      // A no-break space does not cut tokens: the amount is not found.
      {{"Rent\u00A0$900"}, {}, {}},
      {{"Fee  1234567890123456789012345678901234567890.00"}, {}, {}},
      {{"Total  $5", "Sum  $6", "Tail  $7"}, {{"Tail", "$7", "row 1"}}, "$5"},
      {{std::string(10000, 'x') + "  $5"}, {{std::string(10000, 'x'), "$5", "row 1"}}, {}},
      // A long line without an amount is prose and never becomes a pending label.
      {{std::string(49, 'x'), "$5"}, {}, {}},
      {{std::string(48, 'x'), "$5"}, {{std::string(48, 'x'), "$5", "row 1"}}, {}},
      {{"Label 2", "$5"}, {}, {}},
  };
  // Failure messages show only the first 60 bytes of a case's first line, as one line runs past
  // 10,000.
  for (const auto& c : cases) {
    const auto draft = SheetScan::scan(c.lines, "t");
    EXPECT_EQ(draft.rows, c.rows) << c.lines.front().substr(0, 60);
    EXPECT_EQ(draft.declared_total, c.total) << c.lines.front().substr(0, 60);
  }
}

// U+2029 cuts "Rent" from "$900", so the two arrive as separate lines and are joined again as a
// label and its bare amount.
TEST(SheetScan, ScanOfTextBreaksAtEveryNewline) {
  const auto draft = SheetScan::scan(
      std::string_view("Salaries  $8,000\r\nAWS  $1,300\u2028Rent\u2029$900\nTotal  $10,200"), "t");
  EXPECT_EQ(draft.rows, (std::vector<Row>{{"Salaries", "$8,000", "row 1"},
                                          {"AWS", "$1,300", "row 2"},
                                          {"Rent", "$900", "row 3"}}));
  EXPECT_EQ(draft.declared_total, "$10,200");
}

// The opening total has no rows before it, so it yields no draft and uses up no part number. Row
// numbers restart in each block, and rows left after the last total still form a draft, without a
// declared total.
TEST(SheetScan, SectionsCutBlocksAtTotals) {
  const auto drafts =
      SheetScan::sections(Lines{"Total  $1", "# first", "A  $100", "B  $200", "Total  $300",
                                "# second", "C  $5", "Total  $5", "", "D  $7", "E  $8"},
                          "Sheet");
  ASSERT_EQ(drafts.size(), 3u);
  EXPECT_EQ(drafts[0].title, "Sheet");
  EXPECT_EQ(drafts[0].rows, (std::vector<Row>{{"A", "$100", "row 1"}, {"B", "$200", "row 2"}}));
  EXPECT_EQ(drafts[0].declared_total, "$300");
  EXPECT_EQ(drafts[0].total_cell, "total");
  EXPECT_EQ(drafts[1].title, "Sheet · part 2");
  EXPECT_EQ(drafts[1].rows, (std::vector<Row>{{"C", "$5", "row 1"}}));
  EXPECT_EQ(drafts[2].title, "Sheet · part 3");
  EXPECT_EQ(drafts[2].rows, (std::vector<Row>{{"D", "$7", "row 1"}, {"E", "$8", "row 2"}}));
  EXPECT_EQ(drafts[2].declared_total, std::nullopt);
  EXPECT_EQ(drafts[2].total_cell, std::nullopt);

  EXPECT_TRUE(SheetScan::sections(Lines{"# only", "prose", ""}, "t").empty());
}

// Reading text drops trailing references: "row 6" and "row 9" become "row 2" and "row 3" by place,
// and B10 gives way to the word "total".
TEST(SheetScan, SectionsSplitTabsLikeSpaces) {
  const auto drafts =
      SheetScan::sections(Lines{"Salaries\t$8,000\trow 3", "Contractor\t$13,700\trow 6",
                                "Contractor\t$13,700\trow 9", "Total\t$36,700\tB10"},
                          "t");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].rows, (std::vector<Row>{{"Salaries", "$8,000", "row 1"},
                                              {"Contractor", "$13,700", "row 2"},
                                              {"Contractor", "$13,700", "row 3"}}));
  EXPECT_EQ(drafts[0].declared_total, "$36,700");
  EXPECT_EQ(drafts[0].total_cell, "total");
}

// Late has no reference, so it takes its place among the block's items: "row 4", the totals not
// being counted. In the last row the values before the amount join into the label "Desk x", the
// one after it is the reference and the rest is dropped.
TEST(SheetScan, SectionsStructuredReadsCellsWithTheirReferences) {
  const auto drafts = SheetScan::sectionsStructured(
      {{"Salaries", "$8,000", "row 3"},
       {"Contractor", "$13,700", "row 6"},
       {"Contractor", "$13,700", "row 9"},
       {"Total", "$36,700", "B10"},
       {"Total", "$1", "B11"},  // a second total is ignored
       {"Late", "$2"},          // rows after a total stay in the block
       {"", "missing value", " "},
       {"Total", "$9"},  // a total before any row is forgotten at the next blank row
       {"Missing Value"},
       {"Chairs", "12"},  // a bare count is an amount here: no signal is asked
       {"$500"},          // the first value is never the amount
       {"# note", "$5"},
       {"Desk", "x", "$300", "A7", "ignored"}},
      "Jun");
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_EQ(drafts[0].title, "Jun");
  EXPECT_EQ(drafts[0].rows, (std::vector<Row>{{"Salaries", "$8,000", "row 3"},
                                              {"Contractor", "$13,700", "row 6"},
                                              {"Contractor", "$13,700", "row 9"},
                                              {"Late", "$2", "row 4"}}));
  EXPECT_EQ(drafts[0].declared_total, "$36,700");
  EXPECT_EQ(drafts[0].total_cell, "B10");
  EXPECT_EQ(drafts[1].title, "Jun · part 2");
  EXPECT_EQ(drafts[1].rows,
            (std::vector<Row>{{"Chairs", "12", "row 1"}, {"Desk x", "$300", "A7"}}));
  EXPECT_EQ(drafts[1].declared_total, std::nullopt);
}

// Trimming covers Unicode blanks such as U+00A0 and U+3000, and "missing value" counts as empty in
// upper or lower case. "missing valué" is real text, so it joins the label.
TEST(SheetScan, StructuredCellsTrimmedAndSkippedAlikeInEveryScript) {
  const auto drafts =
      SheetScan::sectionsStructured({{"\u00A0Rent\u3000", "\u00A0missing value", " $900\t", "A7 "},
                                     {" Desks ", "MISSING VALUE", "\u2003$300\u2003", "\tA8"},
                                     {"Fees", "missing valué", "$5"},
                                     {" missing value\u00A0", "\u3000"}},
                                    "t");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].rows, (std::vector<Row>{{"Rent", "$900", "A7"},
                                              {"Desks", "$300", "A8"},
                                              {"Fees missing valué", "$5", "row 3"}}));
}

// The reference is the first sheet row plus the index in the grid: the second Contractor has index
// 3, and 2 + 3 gives "row 5". Its place in the block would give "row 4", which is Rent's row.
TEST(SheetScan, StructuredRowsFromASheetCarryItsRowNumbers) {
  // A header on sheet row 1, the cells read from row 2: the twins sit on rows 3 and 5.
  const auto drafts = SheetScan::sectionsStructured({{"Salaries", "$8,000"},
                                                     {"Contractor", "$13,700"},
                                                     {"Rent", "$900"},
                                                     {"Contractor", "$13,700"}},
                                                    "t", 2);
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].rows, (std::vector<Row>{{"Salaries", "$8,000", "row 2"},
                                              {"Contractor", "$13,700", "row 3"},
                                              {"Rent", "$900", "row 4"},
                                              {"Contractor", "$13,700", "row 5"}}));
}

// A total label must match whole, after trimming, case folding and the loss of one closing colon;
// "total::" still has a colon left and fails.
TEST(SheetScan, TotalLabelsAndAmounts) {
  for (const char* label : {"GRAND TOTAL:", " sub-total ", "Total", "Balance Due :", "sum"})
    EXPECT_TRUE(SheetScan::isTotalLabel(label)) << label;
  for (const char* label : {"Total revenue", "totals", "total::", ""})
    EXPECT_FALSE(SheetScan::isTotalLabel(label)) << label;

  for (const char* amount :
       {"$500", "13,700", "10.50", "18k", "(1,200)", "USD 5", "€3", "EUR 12", "usd 9"})
    EXPECT_EQ(SheetScan::signalAmount(amount), amount) << amount;
  for (const char* other : {"2024", "15", "22%", "", "abc", "−500"})
    EXPECT_EQ(SheetScan::signalAmount(other), std::nullopt) << other;

  using Split = std::optional<std::pair<std::string, std::string>>;
  EXPECT_EQ(SheetScan::splitLabelAmount("Contractor — Metro build  $13,700"),
            (Split{{"Contractor — Metro build", "$13,700"}}));
  // A currency code and its number are two tokens but one amount. The label loses its colon here,
  // while "Fees:" waiting on its own line keeps it.
  EXPECT_EQ(SheetScan::splitLabelAmount("Fee: USD 50 B3"), (Split{{"Fee", "USD 50"}}));
  // An amount without a label still splits, with an empty label; it is scan that makes no row of
  // it.
  EXPECT_EQ(SheetScan::splitLabelAmount("$13,700.00 row 6"), (Split{{"", "$13,700.00"}}));
  EXPECT_EQ(SheetScan::splitLabelAmount("no amount here"), std::nullopt);
  EXPECT_EQ(SheetScan::splitLabelAmount(" \t "), std::nullopt);
}

TEST(LedgerDraft, JsonRoundTripAndMalformedInput) {
  const LedgerDraft draft{
      "Jun", {{"Salaries", "$8,000", "row 1"}, {"AWS", "$1,300", {}}}, "$9,300", "total"};
  EXPECT_EQ(LedgerDraft::fromJson(draft.toJson()), draft);
  // An unset cell leaves its key out instead of writing null, and keys come out in alphabetical
  // order, so the dump can be compared as text.
  EXPECT_EQ(
      draft.toJson().dump(),
      R"({"declared_total":"$9,300","rows":[{"amount":"$8,000","cell":"row 1","label":)"
      R"("Salaries"},{"amount":"$1,300","label":"AWS"}],"title":"Jun","total_cell":"total"})");
  EXPECT_EQ(LedgerDraft::fromJson(Json::parse(R"({"rows":[]})")), LedgerDraft{});
  // Wrong shapes give nullopt, not an exception: no object, rows absent or no array, a row without
  // an amount, an amount given as a number, a title that is no string.
  for (const char* bad : {R"([])", R"({})", R"({"rows":{}})", R"({"rows":[{"label":"a"}]})",
                          R"({"rows":[{"label":"a","amount":5}]})", R"({"title":1,"rows":[]})"})
    EXPECT_EQ(LedgerDraft::fromJson(Json::parse(bad)), std::nullopt) << bad;
}

}  // namespace
}  // namespace lumo
