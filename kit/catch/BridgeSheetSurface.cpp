/*
 * Reads a spreadsheet through the bridge and deletes one duplicated row, planning from the grid
 * kept by the last read. rows() refreshes that grid, deleteDuplicate() plans against it, and a
 * successful delete moves it to deletedFrom_.
 */
#include "kit/catch/BridgeSheetSurface.hpp"

#include "kit/catch/CatchFixSafety.hpp"
#include "kit/catch/SheetFixPlan.hpp"
#include "kit/catch/SheetSurfaceMapping.hpp"

namespace lumo {

BridgeSheetSurface::BridgeSheetSurface(std::shared_ptr<SheetBridge> bridge, SheetFront front,
                                       std::string documentTitle, std::string undoTitle)
    : bridge_(std::move(bridge)),
      front_(std::move(front)),
      documentTitle_(std::move(documentTitle)),
      undoTitle_(std::move(undoTitle)) {}

std::optional<SheetGrid> BridgeSheetSurface::readMatching() {
  auto outcome = bridge_->read(front_);
  if (!outcome.result.ok() || !CatchFixSafety::titleMatches(documentTitle_, outcome.grid.title))
    return std::nullopt;
  return std::move(outcome.grid);
}

std::vector<SheetRow> BridgeSheetSurface::rows() {
  lastRead_ = readMatching();
  if (!lastRead_) return {};
  return SheetSurfaceMapping::rows(lastRead_->cells, documentTitle_);
}

bool BridgeSheetSurface::deleteDuplicate(const std::string& label, double amount,
                                         std::int64_t sectionCount) {
  // Without an earlier rows() call, or after a delete has used up the grid, this reads afresh.
  if (!lastRead_) lastRead_ = readMatching();
  if (!lastRead_) return false;
  const auto request =
      SheetFixPlan::planDelete(*lastRead_, label, amount, sectionCount, undoTitle_);
  if (!request) return false;
  if (!bridge_->deleteRow(front_, *request).ok()) return false;
  // A moved-from optional still holds a value, so without the reset below the next delete would
  // plan against a hollow grid.
  deletedFrom_ = std::move(lastRead_);
  lastRead_.reset();
  return true;
}

}  // namespace lumo
