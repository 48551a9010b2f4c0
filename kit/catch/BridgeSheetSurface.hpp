#pragma once
#include <memory>
#include <optional>
#include <string>

#include "kit/catch/SheetBridge.hpp"
#include "kit/catch/SheetSurface.hpp"

namespace lumo {

// The sheet-writer hand's surface over a spreadsheet bridge, bound to the document the
// catch was made in: a front document with another title reads as no rows and is never
// written. The delete is planned from the read the snapshot took (the bridge re-checks the
// row before it acts), and its undo title names this fix alone.
class BridgeSheetSurface final : public SheetSurface {
 public:
  BridgeSheetSurface(std::shared_ptr<SheetBridge> bridge, SheetFront front,
                     std::string documentTitle, std::string undoTitle);

  std::vector<SheetRow> rows() override;
  bool deleteDuplicate(const std::string& label, double amount, std::int64_t sectionCount) override;

  // The document the delete landed in, for the undo.
  const std::optional<SheetGrid>& deletedFrom() const { return deletedFrom_; }
  const std::string& undoTitle() const { return undoTitle_; }

 private:
  std::optional<SheetGrid> readMatching();

  std::shared_ptr<SheetBridge> bridge_;
  SheetFront front_;
  std::string documentTitle_;
  std::string undoTitle_;
  std::optional<SheetGrid> lastRead_;
  std::optional<SheetGrid> deletedFrom_;
};

}  // namespace lumo
