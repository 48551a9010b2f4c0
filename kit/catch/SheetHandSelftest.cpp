/*
 * Runs the sheet-writer hand end to end against a mock sheet and reports each expectation through
 * a callback. A script is described once per run, a hand over the mock is put into a new registry,
 * and a gate owned by the caller decides the run. The mock can be told to lie about a delete or to
 * refuse it, which shows that the hand tells `Failed` from `Blocked`. Three areas run in turn,
 * each guarded, so an exception in one doesn't cost the others.
 */
#include "kit/catch/SheetHandSelftest.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "kit/catch/SheetSurfaceMapping.hpp"
#include "kit/catch/SheetWriterHand.hpp"
#include "kit/hands/HandRegistry.hpp"
#include "kit/hands/HandWiring.hpp"

namespace lumo {

namespace {

using Check = std::function<void(const std::string&, bool)>;

// The sheet's label/amount rows; deletes the lowest matching row. Sabotaged, it reports a
// delete and removes nothing; declining, it refuses every delete.
class MockSheet final : public SheetSurface {
 public:
  std::vector<SheetRow> grid;
  bool sabotage = false;
  bool decline = false;

  std::vector<SheetRow> rows() override { return grid; }
  // Rows are compared by signature, so case and spacing in the label don't matter. The section
  // count plays no part here.
  bool deleteDuplicate(const std::string& label, double amount, std::int64_t) override {
    if (decline) return false;
    const std::string key = SheetRow{label, amount}.signature();
    for (auto it = grid.rbegin(); it != grid.rend(); ++it) {
      if (it->signature() != key) continue;
      // A reverse iterator's `base()` points one element further on, so stepping once more first
      // makes it point at the row just matched. The erase invalidates `it`, which is why the
      // return follows at once.
      if (!sabotage) grid.erase(std::next(it).base());
      return true;
    }
    return false;
  }
};

const std::string kContractor = "Contractor \u2014 Metro build";

// Builds a new sheet on each call, since a run changes the grid it is given.
std::shared_ptr<MockSheet> runwaySheet() {
  auto sheet = std::make_shared<MockSheet>();
  sheet->grid = {{"Salaries", 8000}, {kContractor, 13700}, {kContractor, 13700}};
  return sheet;
}

ActionScript sheetScript() {
  return SheetWriterHand::describe(kContractor, 13700, 1, "runway-model.numbers", "Numbers",
                                   "com.apple.Numbers");
}

// The registry lasts for one run, while the gate comes from the caller, so its trust can be
// examined afterwards.
HandOutcome runSheet(const std::shared_ptr<MockSheet>& sheet, ActionGate& gate, bool clicked) {
  HandRegistry registry;
  registry.registerHand(std::make_shared<SheetWriterHand>(sheet));
  return registry.perform(sheetScript(), gate, clicked);
}

void sheetChecks(const Check& check) {
  const auto script = sheetScript();
  check("sheet hand: the script is a reversible t2 row delete on lane sheetwriter",
        script.lane == ActionLane::sheetWriter() && script.tier == ActionTier::t2 &&
            script.reversible && script.steps.size() == 1 &&
            script.steps[0].as<ActionStep::DeleteRow>() != nullptr);
  auto sheet = runwaySheet();
  // With no prior rows the list is empty, so the check below reports false instead of throwing.
  const auto prior =
      SheetWriterHand(sheet).snapshot(script).priorRows.value_or(std::vector<std::string>{});
  check("sheet hand: the snapshot lists both copies of the row",
        std::count_if(prior.begin(), prior.end(), [](const std::string& s) {
          return s.starts_with("contractor \u2014 metro build|13700");
        }) == 2);
  ActionGate gate;
  check("sheet hand: a clicked run on a fresh gate is done",
        runSheet(sheet, gate, true) == HandOutcome::done());
  // The grid itself is counted, because an outcome alone could not show that one copy went and the
  // other stayed.
  check("sheet hand: exactly one copy of the row is left",
        std::count_if(sheet->grid.begin(), sheet->grid.end(),
                      [](const SheetRow& r) { return r.label == kContractor; }) == 1);

  auto sabotaged = runwaySheet();
  sabotaged->sabotage = true;
  // A new gate keeps the successful run above from influencing this one.
  ActionGate fresh;
  check("sheet hand: a delete that removed nothing fails the read-back",
        runSheet(sabotaged, fresh, true).is<HandOutcome::Failed>());

  auto declining = runwaySheet();
  declining->decline = true;
  // The lane starts with 3 successes so that a loss would show: after the declined run the count
  // must still be 3.
  ActionGate seeded({{ActionLane::sheetWriter(), {3}}});
  check("sheet hand: a declined delete is blocked",
        runSheet(declining, seeded, false).is<HandOutcome::Blocked>());
  check("sheet hand: a declined delete keeps the rows and the lane's trust",
        declining->grid.size() == 3 && seeded.graduation(ActionLane::sheetWriter()).successes == 3);
}

// Feeds raw cells through the mapping and then through the hand, so the mapped labels and amounts
// must give the same signature as the script's row.
void sheetMapChecks(const Check& check) {
  const auto rows = SheetSurfaceMapping::rows(
      {{"Salaries", "8000"}, {kContractor, "13700"}, {kContractor, "13700"}, {"Total", "35400"}},
      "runway-model.numbers");
  check("sheet map: the total is no row", rows.size() == 3);
  const std::string target = SheetRow{kContractor, 13700}.signature();
  check("sheet map: two rows carry the fix's signature",
        std::count_if(rows.begin(), rows.end(),
                      [&](const SheetRow& r) { return r.signature() == target; }) == 2);
  auto sheet = std::make_shared<MockSheet>();
  sheet->grid = rows;
  ActionGate gate;
  check("sheet map: a clicked fix over the mapped rows lands",
        HandWiring::landed(runSheet(sheet, gate, true)));
}

void registryChecks(const Check& check) {
  HandRegistry registry;
  registry.registerHand(std::make_shared<SheetWriterHand>(runwaySheet()));
  check("registry: holds a hand for sheetwriter",
        registry.hand(ActionLane::sheetWriter()) != nullptr);
}

}  // namespace

void runSheetHandSelftest(const std::function<void(const std::string&, bool)>& check) {
  // A check that throws reports false; the run goes on.
  const auto guarded = [&](const char* area, const std::function<void()>& body) {
    // Catches exceptions derived from `std::exception`. The rest of that area is skipped, one
    // failed check names the area and the reason, and the next area starts.
    try {
      body();
    } catch (const std::exception& error) {
      check(std::string(area) + "stopped early: " + error.what(), false);
    }
  };
  guarded("sheet hand: ", [&] { sheetChecks(check); });
  guarded("registry: ", [&] { registryChecks(check); });
  guarded("sheet map: ", [&] { sheetMapChecks(check); });
}

}  // namespace lumo
