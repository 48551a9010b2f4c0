/*
 * Flattens a grid of cells into one list of rows, section by section, leaving out sections that do
 * not assemble into a ledger.
 */
#include "kit/catch/SheetSurfaceMapping.hpp"

#include "kit/catch/CatchParser.hpp"
#include "kit/catch/SheetScan.hpp"

namespace lumo::SheetSurfaceMapping {

std::vector<SheetRow> rows(const std::vector<std::vector<std::string>>& cells,
                           std::string_view title) {
  std::vector<SheetRow> out;
  for (const auto& draft : SheetScan::sectionsStructured(cells, title)) {
    const auto ledger = CatchParser::assemble(draft);
    if (!ledger) continue;
    // Amounts go from hundredths to major units: 123456 becomes 1234.56.
    for (const auto& item : ledger->items)
      out.push_back({item.label, static_cast<double>(item.amount.minor) / 100.0});
  }
  return out;
}

}  // namespace lumo::SheetSurfaceMapping
