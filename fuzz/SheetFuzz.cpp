// The spreadsheet helper's read reply, through everything the catch does with a grid:
// its rows, its sections as ledgers and their catches, the fix and reveal plans. The same
// bytes as a sheet row and a transcribed draft, each read back from its own encoding.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/catch/CatchEngine.hpp"
#include "kit/catch/CatchParser.hpp"
#include "kit/catch/LedgerDraft.hpp"
#include "kit/catch/SheetFixPlan.hpp"
#include "kit/catch/SheetRow.hpp"
#include "kit/catch/SheetScan.hpp"
#include "kit/catch/SheetSurfaceMapping.hpp"
#include "kit/catch/flow/SheetReply.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = parseJson(fuzz::text(data, size));
  if (!json) return 0;

  if (const auto grid = SheetReply::grid(*json)) {
    const auto rows = SheetSurfaceMapping::rows(grid->cells, grid->title);
    for (const auto& draft : SheetScan::sectionsStructured(grid->cells, grid->title))
      if (const auto ledger = CatchParser::assemble(draft)) CatchEngine::detect(*ledger);
    if (!rows.empty()) {
      const auto& row = rows.front();
      SheetFixPlan::planDelete(*grid, row.label, row.amount, 1, "undo");
      SheetFixPlan::planReveal(*grid, row.label, row.amount);
      row.signature();
    }
  }
  if (const auto row = fuzz::decode<SheetRow>(*json))
    fuzz::roundTrip(*row, "sheet row changed when read back");
  if (const auto draft = LedgerDraft::fromJson(*json)) {
    const auto again = parseJson(draft->toJson().dump());
    fuzz::expect(again && LedgerDraft::fromJson(*again) == draft,
                 "ledger draft changed when read back");
    if (const auto ledger = CatchParser::assemble(*draft)) CatchEngine::detect(*ledger);
  }
  return 0;
}
