#include "kit/catch/flow/SheetCellText.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(SheetCellText, KeepsWhatTheOperatorSeesUnlessItMisreads) {
  struct Case {
    double value;
    std::optional<std::string> shown;
    std::string cell;
  };
  const Case cases[] = {
      {13700, "$13,700.00", "$13,700.00"},
      {13700, "13.7k", "13.7k"},
      {45354, "2024-03-03", "2024-03-03"},  // a date stays a non-amount
      {0.22, "22%", "22%"},
      {1234.56, "1.234,56", "1234.56"},  // a decimal comma would read as 1.23
      {13.7, "13,7", "13.7"},
      {13700, "###", "13700"},
      {13700, std::nullopt, "13700"},
      {2.5, "2.50", "2.50"},
      {-5, "(5.00)", "(5.00)"},
      {1e300, "1E+300", "1E+300"},  // beyond any amount: stays a non-amount
  };
  for (const auto& c : cases)
    EXPECT_EQ(SheetCellText::forNumber(c.value, c.shown), c.cell) << c.shown.value_or("none");
}

TEST(SheetCellText, WhiteSpaceAroundTheShownTextJudgedAlikeInEveryScript) {
  struct Case {
    double value;
    std::string shown, cell;
  };
  const Case cases[] = {
      {2.5, " $2.50\t", " $2.50\t"},
      {2.5, "\u00A0$2.50\u3000", "\u00A0$2.50\u3000"},
      {4.5, "\n3.5 ", "4.5"},
      {4.5, "\u00A03.5\u2003", "4.5"},
      {7, " ### ", "7"},
      {7, "\u3000###\u00A0", "7"},
      {7, " \r\n", "7"},
      {7, "\u2028", "7"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SheetCellText::forNumber(c.value, c.shown), c.cell) << c.shown;
}

TEST(SheetCellText, TextCellsAreSafeAndBounded) {
  EXPECT_EQ(SheetCellText::forText("=cmd|' /C calc'!A0"), "=cmd|' /C calc'!A0");
  EXPECT_EQ(SheetCellText::forText("a\xFF"
                                   "b"),
            "a\uFFFDb");
  EXPECT_EQ(SheetCellText::forText("say \"hi\"\\\n\u200F\x1E\x1F"), "say \"hi\"\\\n\u200F\x1E\x1F");
  const std::string big(100 * 1024, 'x');
  EXPECT_EQ(SheetCellText::forText(big), std::string(2000, 'x'));
  std::string accents;
  for (int i = 0; i < 3000; ++i) accents += "e\u0301";
  EXPECT_EQ(SheetCellText::forText(accents).size(), 2000u * 3);
}

}  // namespace
}  // namespace lumo
