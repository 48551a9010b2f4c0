/*
 * Checks the row signature that duplicates are matched by, the script built for a delete, and the
 * mapping from cells to rows. None of the tests opens a spreadsheet or runs a delete.
 */
#include "kit/catch/SheetWriterHand.hpp"

#include <gtest/gtest.h>

#include "kit/catch/SheetSurfaceMapping.hpp"

namespace lumo {
namespace {

// Signatures fold case and runs of blanks, line breaks included, so differently typed copies
// match. Whole amounts keep one decimal, 13700 giving "13700.0", and others use the shortest
// digits that read back as the same double.
TEST(SheetRow, SignatureFoldsBlanksAndCaseAndWritesTheShortestAmount) {
  const std::string key = "contractor \u2014 metro build|13700.0";
  for (const std::string label :
       {"Contractor \u2014 Metro build", "  CONTRACTOR\t\u2014   metro build\n",
        "contractor \u2014\nMetro build"})
    EXPECT_EQ((SheetRow{label, 13700}.signature()), key) << label;
  EXPECT_NE((SheetRow{"Contractor \u2014 Metro build", 13700.5}.signature()), key);
  EXPECT_EQ(amountText(12.5), "12.5");
  EXPECT_EQ(amountText(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(amountText(-3), "-3.0");
}

TEST(SheetWriterHand, DescribesOneReversibleDelete) {
  const auto script = SheetWriterHand::describe("Rent \"May\"", 1234.56, 2, "q3.ods",
                                                "LibreOffice Calc", "libreoffice-calc");
  EXPECT_EQ(script.lane, ActionLane::sheetWriter());
  EXPECT_EQ(script.tier, ActionTier::t2);
  EXPECT_TRUE(script.reversible);
  EXPECT_EQ(script.summary,
            "Remove the duplicated \u201CRent \"May\"\u201D row (1234.56) from q3.ods");
  EXPECT_EQ(script.target, (ActionTarget{"libreoffice-calc", "LibreOffice Calc", "q3.ods",
                                         std::nullopt, std::nullopt}));
  EXPECT_EQ(script.steps,
            (std::vector<ActionStep>{ActionStep::DeleteRow{"Rent \"May\"", 1234.56, 2}}));
  // The null surface is enough here because preview reads only the script.
  EXPECT_EQ(SheetWriterHand(nullptr).preview(script).title, "Fix the sheet (Ctrl+Z to undo)");
}

TEST(SheetSurfaceMapping, ReadsAmountsInMajorUnits) {
  // The blank row puts Rent and Tax in separate sections, yet both land in one list; "n/a" is no
  // amount, so Fee gives no row.
  const auto rows = SheetSurfaceMapping::rows(
      {{"Rent", "1,234.56"}, {"Fee", "n/a"}, {"", ""}, {"Tax", "$5"}}, "t");
  EXPECT_EQ(rows, (std::vector<SheetRow>{{"Rent", 1234.56}, {"Tax", 5}}));
}

}  // namespace
}  // namespace lumo
