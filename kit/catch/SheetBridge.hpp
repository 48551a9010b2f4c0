#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// The spreadsheet in front, as the bridge finds it: its application id and process.
struct SheetFront {
  std::string appID;  // desktop-entry id ("libreoffice-calc")
  std::int32_t pid = 0;
  bool operator==(const SheetFront&) const = default;
};

// The front document's active sheet as read: the top-left corner of its used area.
struct SheetGrid {
  std::string title;           // the document's title ("op-ledger.ods", "Untitled 1")
  std::string url;             // empty for a document never saved
  std::int64_t originRow = 0;  // where cells[0][0] sits on the sheet, 0-based
  std::int64_t originColumn = 0;
  std::vector<std::vector<std::string>> cells;     // each cell as the operator sees it
  std::vector<std::vector<std::string>> formulas;  // same shape: "=D2*E2", "2.5", ""
  bool operator==(const SheetGrid&) const = default;
};

// One row to remove, with everything the bridge re-checks first; sheet positions are
// 0-based and taken before the delete.
struct SheetDeleteRequest {
  std::string url;
  std::string title;
  std::int64_t row = 0;
  std::vector<std::string> expectFormulas;  // the row as read, from the grid's first column
  std::int64_t firstColumn = 0;
  // The ledger's own cells of the row: only these are removed, and the ledger's cells below
  // move up; whatever else the row holds (a table beside it) stays where it is.
  std::int64_t ledgerFirstColumn = 0;
  std::int64_t ledgerLastColumn = 0;
  struct Total {
    std::int64_t row = 0;
    std::int64_t column = 0;
    std::string expectFormula;  // a literal number, as read
    double value = 0;           // what it becomes: the sum of the section's remaining items
    bool operator==(const Total&) const = default;
  };
  std::optional<Total> total;
  std::string undoTitle;  // the delete and the total rewrite are one undo step of this name
  bool operator==(const SheetDeleteRequest&) const = default;
};

// How a bridge call ended. `failed` carries a reason for the log; `refused` is a re-check
// that did not hold (the sheet changed): nothing was touched.
struct SheetBridgeResult {
  enum class Status { ok, failed, refused, notAuthorized, unsupported };
  Status status = Status::failed;
  std::string message;
  bool ok() const { return status == Status::ok; }
  bool operator==(const SheetBridgeResult&) const = default;
};

struct SheetReadOutcome {
  SheetBridgeResult result;
  SheetGrid grid;  // set when the result is ok
};

// The catch's access to a running spreadsheet application. Every call blocks, is bounded
// by a timeout and never starts the application. One call at a time per bridge.
class SheetBridge {
 public:
  virtual ~SheetBridge() = default;
  // The application ids this bridge can reach; empty when it cannot work here at all.
  virtual std::vector<std::string> supported() const = 0;
  bool supports(std::string_view appID) const;

  virtual SheetReadOutcome read(const SheetFront& front) = 0;
  virtual SheetBridgeResult deleteRow(const SheetFront& front,
                                      const SheetDeleteRequest& request) = 0;
  // Undoes our step only while it is the document's newest: `refused` otherwise.
  virtual SheetBridgeResult undo(const SheetFront& front, const std::string& url,
                                 const std::string& title, const std::string& undoTitle) = 0;
  // Selects a row (0-based sheet position) and scrolls it into view.
  virtual SheetBridgeResult select(const SheetFront& front, std::int64_t row,
                                   std::int64_t firstColumn, std::int64_t lastColumn) = 0;
  // Withdraws whatever access the bridge opened (the watch went off, the app quits).
  virtual void shutdown() {}
};

}  // namespace lumo
