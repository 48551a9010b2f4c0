#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lumo {

// What the catch card needs to act on the sheet it was caught in.
struct CatchFix {
  std::string bundleID;       // the application's desktop-entry id; empty when it has none
  std::string appName;        // "the sheet" when it has none
  std::string documentTitle;  // the window's document; the application name without one
  std::string label;          // the first evidence row's label
  double amount = 0;          // that row's amount in major units
  std::vector<std::string> locators;
  std::int64_t sectionCount = 0;  // every section of the read, also those with no ledger
  bool canAutoFix = false;        // a double count in the one application the fix reaches
  std::int32_t pid = 0;           // the application's process, for the bridge
  bool operator==(const CatchFix&) const = default;
};

}  // namespace lumo
