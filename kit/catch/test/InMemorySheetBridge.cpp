/*
 * Acts out a spreadsheet bridge on one grid in memory, so row deletion and undo can run without a
 * spreadsheet program. A deletion first compares the request with the document and changes nothing
 * if they differ; otherwise it saves the whole document, then edits `cells` and `formulas` alike.
 * Undo puts back the newest saved document. `undoStates` and `undoTitles` are pushed and popped
 * together, so the last entries of both describe the same step.
 */
#include "kit/catch/test/InMemorySheetBridge.hpp"

#include <algorithm>

namespace lumo::test {
namespace {

SheetBridgeResult status(SheetBridgeResult::Status s, std::string message = {}) {
  return {s, std::move(message)};
}

}  // namespace

SheetGrid InMemorySheetBridge::grid(std::string title,
                                    std::vector<std::vector<std::string>> cells) {
  SheetGrid g;
  g.title = std::move(title);
  g.url = "file:///tmp/" + g.title;
  g.formulas = cells;
  g.cells = std::move(cells);
  return g;
}

SheetReadOutcome InMemorySheetBridge::read(const SheetFront& front) {
  ++reads;
  if (!running) return {status(SheetBridgeResult::Status::notAuthorized), {}};
  if (front.appID != appID) return {status(SheetBridgeResult::Status::unsupported), {}};
  return {status(SheetBridgeResult::Status::ok), document};
}

SheetBridgeResult InMemorySheetBridge::deleteRow(const SheetFront&, const SheetDeleteRequest& r) {
  if (!running) return status(SheetBridgeResult::Status::notAuthorized);
  // Request rows count from the start of the sheet, grid rows from `originRow`: with an origin of
  // 5, row 7 is index 2. A row above the origin goes negative, wraps to a huge index in the cast
  // and is refused by the size test.
  const auto row = static_cast<std::size_t>(r.row - document.originRow);
  if (r.url != document.url || r.title != document.title || row >= document.formulas.size() ||
      document.formulas[row] != r.expectFormulas)
    return status(SheetBridgeResult::Status::refused, "row-changed");
  if (r.total) {
    const auto tr = static_cast<std::size_t>(r.total->row - document.originRow);
    const auto tc = static_cast<std::size_t>(r.total->column - document.originColumn);
    if (tr >= document.formulas.size() || tc >= document.formulas[tr].size() ||
        document.formulas[tr][tc] != r.total->expectFormula)
      return status(SheetBridgeResult::Status::refused, "total-changed");
  }
  ++writes;
  undoStates.push_back(document);
  undoTitles.push_back(r.undoTitle);
  // As Calc's cell delete: the ledger's cells below move up one, the rest stays.
  const auto first = static_cast<std::size_t>(r.ledgerFirstColumn - document.originColumn);
  const auto last = static_cast<std::size_t>(r.ledgerLastColumn - document.originColumn);
  for (auto* grid : {&document.cells, &document.formulas}) {
    // Going downward, each row copies from a neighbour that has not been overwritten yet. The last
    // row has none below and takes empty text, and a short row is not lengthened.
    for (std::size_t i = row; i < grid->size(); ++i) {
      for (std::size_t c = first; c <= last; ++c) {
        const std::string below =
            i + 1 < grid->size() && c < (*grid)[i + 1].size() ? (*grid)[i + 1][c] : "";
        if (c < (*grid)[i].size()) (*grid)[i][c] = below;
      }
    }
    // The shift leaves a blank row at the end, which is dropped unless a cell outside the ledger's
    // columns still holds text.
    while (!grid->empty() &&
           std::all_of(grid->back().begin(), grid->back().end(), [](auto& v) { return v.empty(); }))
      grid->pop_back();
  }
  if (r.total) {
    auto tr = static_cast<std::size_t>(r.total->row - document.originRow);
    if (tr > row) --tr;
    const auto tc = static_cast<std::size_t>(r.total->column - document.originColumn);
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", r.total->value);
    document.cells[tr][tc] = document.formulas[tr][tc] = text;
  }
  return status(SheetBridgeResult::Status::ok);
}

SheetBridgeResult InMemorySheetBridge::undo(const SheetFront&, const std::string& url,
                                            const std::string& title,
                                            const std::string& undoTitle) {
  if (!running) return status(SheetBridgeResult::Status::notAuthorized);
  if (url != document.url || title != document.title || undoTitles.empty() ||
      undoTitles.back() != undoTitle)
    return status(SheetBridgeResult::Status::refused, "not-on-top");
  document = undoStates.back();
  undoStates.pop_back();
  undoTitles.pop_back();
  return status(SheetBridgeResult::Status::ok);
}

void InMemorySheetBridge::edit(std::size_t row, std::size_t column, const std::string& value) {
  // Saved before the change. With this step on top, undoing an earlier deletion by its own title
  // is refused until the edit has been undone.
  undoStates.push_back(document);
  undoTitles.push_back("Input");
  document.cells[row][column] = document.formulas[row][column] = value;
}

}  // namespace lumo::test
