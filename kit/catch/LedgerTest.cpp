/*
 * Pins down how label keys, computed totals and CSV parsing behave at their edges. The CSV cases
 * go from splitting one line to cutting a whole text into blocks, where expected ledgers spell out
 * title, rows, locators and declared total.
 */
#include "kit/catch/Ledger.hpp"

#include <gtest/gtest.h>

#include "kit/catch/LedgerCSV.hpp"

namespace lumo {
namespace {

// Takes hundredths: usd(250) is $2.50.
Money usd(std::int64_t minor) { return {minor, "USD"}; }

// A combining mark stays with its letter, while "№" is a symbol and becomes a space; a label of
// nothing but a dash has an empty key.
TEST(LineItem, NormLabelKeepsOnlyLettersMarksAndNumbers) {
  const std::pair<std::string, std::string> cases[] = {
      {"Contractor — Metro build", "contractor metro build"},
      {"Contractor - Metro build", "contractor metro build"},
      {"  AWS/EC2 (prod)  ", "aws ec2 prod"},
      {"Café\u0301 №5", "café\u0301 5"},
      {"ÜBER", "über"},
      {"—", ""},
  };
  for (const auto& [label, key] : cases) EXPECT_EQ((LineItem{label, {}, {}}.normLabel()), key);
}

TEST(Ledger, ComputedTotalTakesTheFirstCurrencyAndRefusesOverflow) {
  // The USD row counts at face value, with no conversion: 100 + 250 is 350, in the first row's
  // EUR.
  EXPECT_EQ((Ledger{"t", {{"a", {100, "EUR"}, {}}, {"b", usd(250), {}}}, {}, {}}.computedTotal()),
            (Money{350, "EUR"}));
  // With no rows, the declared total still supplies the currency, though not the amount.
  EXPECT_EQ((Ledger{"t", {}, Money{5, "EUR"}, {}}.computedTotal()), (Money{0, "EUR"}));
  EXPECT_EQ((Ledger{"t", {}, {}, {}}.computedTotal()), (Money{0, ""}));
  // Two of these make about 1.8×10^19, past the 64-bit limit of about 9.2×10^18. A wrapped sum
  // would be about -4.5×10^17, which looks like an ordinary amount, so the overflow has to be
  // noticed while adding.
  const LineItem big{"x", {Money::limit - 1, ""}, {}};
  EXPECT_EQ((Ledger{"t", {big, big}, {}, {}}.computedTotal()), std::nullopt);
  EXPECT_EQ((Ledger{"t", {big, big, big, big}, {}, {}}.computedTotal()), std::nullopt);
}

TEST(LedgerCSV, SplitsQuotedFields) {
  using Fields = std::vector<std::string>;
  EXPECT_EQ(LedgerCSV::splitCSV(R"(Salaries,"$8,000",row 3)"),
            (Fields{"Salaries", "$8,000", "row 3"}));
  EXPECT_EQ(LedgerCSV::splitCSV(R"("say ""hi""",1)"), (Fields{"say \"hi\"", "1"}));
  EXPECT_EQ(LedgerCSV::splitCSV("a,b,"), (Fields{"a", "b", ""}));
  EXPECT_EQ(LedgerCSV::splitCSV(""), (Fields{""}));
  EXPECT_EQ(LedgerCSV::splitCSV(R"("open,1)"), (Fields{"open,1"}));  // an unbalanced quote
}

TEST(LedgerCSV, CutsBlocksAtEmptyLines) {
  // The junk line takes no row number, so B is "row 2", and B's empty third field counts as no
  // locator.
  const auto ledgers = LedgerCSV::parse(
      "#title: Jun burn\n"
      "Salaries,\"$8,000\",row 3\n"
      "Contractor,\"$13,700\",row 6\n"
      "Contractor,\"$13,700\",row 9\n"
      "TOTAL,\"$35,400\",B10\n"
      "\n"
      "# Title: Clean\n"
      "A,$100\n"
      "junk line\n"
      "B,$200,\n"
      "total,$300\n");
  ASSERT_EQ(ledgers.size(), 2u);
  EXPECT_EQ(ledgers[0], (Ledger{"Jun burn",
                                {{"Salaries", usd(800000), "row 3"},
                                 {"Contractor", usd(1370000), "row 6"},
                                 {"Contractor", usd(1370000), "row 9"}},
                                usd(3540000),
                                "B10"}));
  EXPECT_EQ(
      ledgers[1],
      (Ledger{
          "Clean", {{"A", usd(10000), "row 1"}, {"B", usd(20000), "row 2"}}, usd(30000), "row 3"}));
}

TEST(LedgerCSV, EdgeBlocks) {
  // A title then an empty line: the rows get the default title.
  auto ledgers = LedgerCSV::parse("#title: Lost\n\nA,1\nB,2\n");
  ASSERT_EQ(ledgers.size(), 1u);
  EXPECT_EQ(ledgers[0].title, "on-screen numbers");
  // Each break of CR LF counts: every row is a ledger of its own, located "row 1".
  ledgers = LedgerCSV::parse("A,1\r\nB,2\r\n");
  ASSERT_EQ(ledgers.size(), 2u);
  EXPECT_EQ(ledgers[1].items, (std::vector<LineItem>{{"B", {200, ""}, "row 1"}}));
  // Comments and a total without rows make no ledger.
  EXPECT_TRUE(LedgerCSV::parse("# only\n#comments\nTOTAL,5\n").empty());
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "row" + std::to_string(i) + ",1\n";
  ledgers = LedgerCSV::parse(many);
  ASSERT_EQ(ledgers.size(), 1u);
  EXPECT_EQ(ledgers[0].items.size(), 10000u);
  EXPECT_EQ(ledgers[0].items.back().locator, "row 10000");
}

}  // namespace
}  // namespace lumo
