#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/catch/SheetRow.hpp"

namespace lumo {

// The sheet-writer hand's access to the front spreadsheet.
class SheetSurface {
 public:
  virtual ~SheetSurface() = default;
  // The label/amount rows in sheet order; empty when the sheet cannot be read.
  virtual std::vector<SheetRow> rows() = 0;
  // Removes one row with that label and amount; whether it did. `sectionCount` is how
  // many blocks the catch saw: a total is only rewritten on a sheet of one.
  virtual bool deleteDuplicate(const std::string& label, double amount,
                               std::int64_t sectionCount) = 0;
};

}  // namespace lumo
