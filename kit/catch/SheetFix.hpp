#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/base/Time.hpp"
#include "kit/catch/CatchFix.hpp"
#include "kit/catch/SheetBridge.hpp"
#include "kit/hands/GatedHands.hpp"
#include "kit/hands/HandActivityCenter.hpp"

namespace lumo {

// The spreadsheet fix behind the catch card: removes the duplicated row through the gated
// sheet-writer hand (or directly, logged, with the gate wiring off), announces the work on
// the activity feed, and keeps what its undo needs.
class SheetFix {
 public:
  // What a landed fix leaves for its undo.
  struct Record {
    SheetFront front;
    std::string appName;
    std::string url;
    std::string title;
    std::string undoTitle;
    bool operator==(const Record&) const = default;
  };
  struct Result {
    bool ok = false;
    std::optional<Record> record;
  };

  // `newId` draws a fresh UUID text; the activity id is "sheetfix-<app id>-<6 of it>".
  static Result perform(const CatchFix& fix, GatedHands& hands, HandActivityCenter& activity,
                        std::shared_ptr<SheetBridge> bridge, const Clock& clock,
                        const std::function<std::string()>& newId);

  // Undoes the fix while it is still the document's newest step; otherwise nothing is
  // undone and the notice says so (`undoRefusedText`). Nullopt when the undo landed.
  static std::optional<std::string> undo(const Record& record, SheetBridge& bridge);
  static std::string undoRefusedText(const std::string& appName);
};

}  // namespace lumo
