#pragma once
#include <string>
#include <vector>

#include "kit/catch/SheetBridge.hpp"

namespace lumo::test {

// One open spreadsheet document in memory, behind the bridge seam, with the re-checks a
// real bridge makes and a one-document undo stack. Each cell's formula is its text
// unless `formulas` says otherwise.
class InMemorySheetBridge final : public SheetBridge {
 public:
  std::string appID = "libreoffice-calc";
  SheetGrid document;
  bool running = true;
  std::vector<std::string> undoTitles;  // newest last
  std::vector<SheetGrid> undoStates;
  int reads = 0;
  int writes = 0;

  std::vector<std::string> supported() const override { return {appID}; }
  SheetReadOutcome read(const SheetFront& front) override;
  SheetBridgeResult deleteRow(const SheetFront& front, const SheetDeleteRequest& r) override;
  SheetBridgeResult undo(const SheetFront& front, const std::string& url, const std::string& title,
                         const std::string& undoTitle) override;
  SheetBridgeResult select(const SheetFront&, std::int64_t, std::int64_t, std::int64_t) override {
    return {SheetBridgeResult::Status::ok, ""};
  }

  // An edit of the operator's own: a cell changes and becomes an undo step.
  void edit(std::size_t row, std::size_t column, const std::string& value);
  static SheetGrid grid(std::string title, std::vector<std::vector<std::string>> cells);
};

}  // namespace lumo::test
