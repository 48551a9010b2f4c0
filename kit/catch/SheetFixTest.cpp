/*
 * Checks the fix on two levels: the plan computed from a grid, and the whole run through the gate
 * against an in-memory bridge. Nearly all cases start from the `runway` grid, whose contractor row
 * appears twice, and change one thing about it. The fixture's runs share one bridge, one activity
 * feed and one temporary workspace, so later steps in a test see what earlier ones left behind.
 * Usage entries are read back from that workspace to show which route a fix took.
 */
#include "kit/catch/SheetFix.hpp"

#include <gtest/gtest.h>

#include "kit/base/test/TempDir.hpp"
#include "kit/catch/SheetFixPlan.hpp"
#include "kit/catch/test/InMemorySheetBridge.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {
namespace {

using Bridge = test::InMemorySheetBridge;

const std::string kMetro = "Contractor \u2014 Metro build";

// A ledger from C4 on: header, four items (the contractor twice), a blank, a total.
SheetGrid runway() {
  // The header has no readable amount, so the row reader skips it, yet it still belongs to the
  // items' section. The third column is what the reader takes as each row's reference.
  auto g = Bridge::grid("runway.ods", {{"Item", "Amount", "Where"},
                                       {"Salaries", "8,000.00", "row 3"},
                                       {"AWS", "1,300.00", "row 4"},
                                       {kMetro, "13,700.00", "row 6"},
                                       {kMetro, "13,700.00", "row 9"},
                                       {"Total", "36,700.00", "B10"}});
  // Cells hold the shown text and formulas the raw entry. The raw total has to be a plain number,
  // since "36,700.00" would not pass as a literal.
  g.formulas[1][1] = "8000";
  g.formulas[2][1] = "1300";
  g.formulas[3][1] = g.formulas[4][1] = "13700";
  g.formulas[5][1] = "36700";
  // Origins are 0-based: row 3 is the sheet's fourth row and column 2 is C.
  g.originRow = 3;
  g.originColumn = 2;
  return g;
}

// The label differs from the sheet's in case and in outer blanks, so the match depends on folding.
TEST(SheetFixPlan, DeletesTheLowestMatchingRowAndRewritesALiteralTotal) {
  const auto plan = SheetFixPlan::planDelete(runway(), "  contractor — METRO build", 13700, 1, "u");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->row, 7);  // the second copy, C4 + 4
  EXPECT_EQ(plan->firstColumn, 2);
  // The row is expected by its formulas, so "13700" appears here and not the shown "13,700.00".
  EXPECT_EQ(plan->expectFormulas, (std::vector<std::string>{kMetro, "13700", "row 9"}));
  ASSERT_TRUE(plan->total);
  EXPECT_EQ(plan->total->row, 8);
  EXPECT_EQ(plan->total->column, 3);
  EXPECT_EQ(plan->total->expectFormula, "36700");
  // 8000 + 1300 + 13700, the items that remain once the lower copy is gone.
  EXPECT_EQ(plan->total->value, 23000);
}

// The ledger ends at a column no row of its section fills: a table beside it and a note
// far to the right on the duplicate's row are not the ledger's cells, and stay put.
TEST(SheetFixPlan, TakesOnlyTheLedgersColumnsOfTheRow) {
  auto g = runway();
  // Cells and formulas must keep the same shape, so both get the extra columns. The empty cell in
  // front of them is the gap that ends the ledger.
  for (auto* grid : {&g.cells, &g.formulas}) {
    (*grid)[0].insert((*grid)[0].end(), {"", "Plan", "Owner"});
    (*grid)[4].insert((*grid)[4].end(), {"", "Q4 plan", "Dee", "", "", "keep me"});
  }
  const auto plan = SheetFixPlan::planDelete(g, kMetro, 13700, 1, "u");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->ledgerFirstColumn, 2);  // C to E, the grid starting at C
  EXPECT_EQ(plan->ledgerLastColumn, 4);

  test::InMemorySheetBridge bridge;
  bridge.document = g;
  ASSERT_TRUE(bridge.deleteRow({}, *plan).ok());
  const auto& after = bridge.document.cells;
  ASSERT_EQ(after.size(), 5u);
  // Only the ledger's three columns moved up. The total now sits on the deleted row's line, beside
  // the neighbouring cells that stayed there.
  EXPECT_EQ(after[4], (std::vector<std::string>{"Total", "23000", "B10", "", "Q4 plan", "Dee", "",
                                                "", "keep me"}));
  EXPECT_EQ(after[3][0], kMetro);
}

// Each case breaks one condition for rewriting the total: a formula in the total cell, a caller's
// count of two, and a second block in the read. The row itself is still planned in all three,
// otherwise reading `total` would have nothing to read from.
TEST(SheetFixPlan, LeavesFormulaTotalsAndMultiSectionSheetsAlone) {
  auto formula = runway();
  formula.formulas[5][1] = "=SUM(D5:D8)";
  EXPECT_FALSE(SheetFixPlan::planDelete(formula, kMetro, 13700, 1, "u")->total);
  EXPECT_FALSE(SheetFixPlan::planDelete(runway(), kMetro, 13700, 2, "u")->total);
  auto twoBlocks = runway();
  twoBlocks.cells.push_back({});
  // The blank row closes the first section and this item opens the second, so the read counts two
  // although the caller passes 1.
  twoBlocks.cells.push_back({"Other", "5.00"});
  EXPECT_FALSE(SheetFixPlan::planDelete(twoBlocks, kMetro, 13700, 1, "u")->total);
  // Punctuation is kept when matching labels; a cent off is another amount.
  EXPECT_FALSE(SheetFixPlan::planDelete(runway(), "Contractor - Metro build", 13700, 1, "u"));
  // 1370001 hundredths against 1370000, so no row matches.
  EXPECT_FALSE(SheetFixPlan::planDelete(runway(), kMetro, 13700.01, 1, "u"));
}

// The inserted row only contains the label and lies below both contractor rows, so it wins: index
// 5 plus origin 3 gives 8. "Salaries" is on the sheet, but not with an amount of 1.
TEST(SheetFixPlan, RevealsTheLowestRowContainingTheLabel) {
  auto g = runway();
  g.cells.insert(g.cells.begin() + 5, {"Metro build deposit", "13,700.00"});
  EXPECT_EQ(SheetFixPlan::planReveal(g, "METRO BUILD", 13700), 8);
  EXPECT_EQ(SheetFixPlan::planReveal(g, "Salaries", 1), std::nullopt);
  EXPECT_EQ(SheetFixPlan::undoTitle(std::string(50, 'x') + "\nz", "abcdef-1234"),
            "Lumo: remove duplicate \u201C" + std::string(40, 'x') + "\u201D \u00B7 abcdef");
}

struct FixedClock final : Clock {
  TimePoint now() const override { return *parseIso("2026-07-05T09:00:00Z"); }
};

// Member order matters: `hands` is built from `dir`, `defaults` and `clock`, so they have to be
// declared before it, and they are destroyed after it.
class SheetFixTest : public ::testing::Test {
 protected:
  // The id source is constant, which makes the activity id and the undo title predictable: both
  // end in "012345".
  SheetFix::Result fix(const std::string& label = kMetro) {
    CatchFix f{"libreoffice-calc",
               "LibreOffice Calc",
               "runway",
               label,
               13700,
               {"row 6", "row 9"},
               1,
               true,
               42};
    return SheetFix::perform(f, hands, activity, bridge, clock,
                             [] { return std::string("0123456789"); });
  }
  // Opens the workspace's ledger anew on each call, so it reports what the run stored there and
  // not the state of `hands`.
  std::vector<std::string> ledger() const {
    std::vector<std::string> out;
    for (const auto& e : UsageLedger(Workspace(dir.path())).all())
      out.push_back(e.kind + " " + e.detail);
    return out;
  }

  test::TempDir dir;
  InMemoryDefaults defaults;
  FixedClock clock;
  GatedHands hands{Workspace(dir.path()), defaults, clock};
  HandActivityCenter activity;
  std::shared_ptr<Bridge> bridge = [] {
    auto b = std::make_shared<Bridge>();
    b->document = runway();
    return b;
  }();
};

TEST_F(SheetFixTest, RemovesTheDuplicateThroughTheGateAndUndoesIt) {
  const auto before = bridge->document;
  const auto result = fix();
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(bridge->document.cells.size(), 5u);
  EXPECT_EQ(bridge->document.cells[4][1], "23000");
  // Exactly one entry: a gated run records its decision once and nothing about a bypass.
  EXPECT_EQ(ledger(),
            (std::vector<std::string>{"gate_decision lane=sheetwriter tier=t2 decision=autoProceed "
                                      "outcome=done grad=0->1"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "agent/hands-gate-state.json"));
  const auto events = activity.history();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, "sheetfix-libreoffice-calc-012345");
  EXPECT_EQ(events[0].phrase,
            "fixing the double-count in LibreOffice Calc in the background\u2026");
  EXPECT_EQ(events[1].phrase, "fixed the double-count in LibreOffice Calc");
  ASSERT_TRUE(result.record);
  EXPECT_EQ(result.record->undoTitle,
            "Lumo: remove duplicate \u201C" + kMetro + "\u201D \u00B7 012345");

  EXPECT_EQ(SheetFix::undo(*result.record, *bridge), std::nullopt);
  // Compares the whole document, so the undo must bring back the row and the old total together.
  EXPECT_EQ(bridge->document, before);
  // A second press finds our step gone and undoes nothing more.
  EXPECT_EQ(SheetFix::undo(*result.record, *bridge),
            "Couldn\u2019t undo \u2014 the sheet changed since the fix.\nUse Ctrl+Z in "
            "LibreOffice Calc if you still want the row back.");
}

// Three scenes run in order on one fixture. The document is reset before the second, and the third
// relies on the second having written nothing.
TEST_F(SheetFixTest, RefusesWhatChangedAndKeepsTheOperatorsEdits) {
  // Another document in front: nothing is read as ours, nothing is written.
  bridge->document.title = "payroll.ods";
  EXPECT_FALSE(fix().ok);
  EXPECT_EQ(bridge->writes, 0);
  const auto failed = activity.history().back();
  EXPECT_EQ(failed.phrase, "couldn't fix LibreOffice Calc");
  EXPECT_EQ(failed.reason, "the sheet changed \u2014 Lumo didn't touch LibreOffice Calc");

  // The row is gone: blocked, the lane keeps its trust.
  bridge->document = runway();
  // Labels must match whole once folded, so "Contractor" alone finds no row although two labels
  // begin with it.
  EXPECT_FALSE(fix("Contractor").ok);
  EXPECT_EQ(ledger().back(),
            "gate_decision lane=sheetwriter tier=t2 decision=autoProceed outcome=blocked "
            "grad=0->0");

  // An edit after the fix: the undo would revert it, so nothing is undone.
  const auto landed = fix();
  ASSERT_TRUE(landed.ok);
  bridge->edit(1, 0, "Wages");
  // A value here is the refusal text; an empty optional would mean that the undo landed.
  EXPECT_TRUE(SheetFix::undo(*landed.record, *bridge));
  EXPECT_EQ(bridge->document.cells[1][0], "Wages");
  EXPECT_EQ(bridge->document.cells.size(), 5u);
}

TEST_F(SheetFixTest, WiringOffActsDirectlyAndSaysSo) {
  defaults.set("lumo.hands.gateWiring", false);
  EXPECT_TRUE(fix().ok);
  EXPECT_EQ(
      ledger(),
      (std::vector<std::string>{"gate_bypassed lane=sheetwriter (lumo.hands.gateWiring off)"}));
  // The direct route leaves no gate state on disk, so a bypassed run earns the lane no trust.
  EXPECT_FALSE(std::filesystem::exists(dir / "agent/hands-gate-state.json"));
}

}  // namespace
}  // namespace lumo
