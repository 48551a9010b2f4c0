#pragma once
#include <string>

#include "kit/base/Json.hpp"

namespace lumo {

// A spreadsheet row as the sheet-writer hand sees it: a label and an amount in major units.
struct SheetRow {
  std::string label;
  double amount = 0;

  // The key rows are compared under: the label cut at blanks, tabs and line feeds, joined
  // with one blank, trimmed and lower-cased, then "|" and `amountText` of the amount
  // ("contractor — metro build|13700.0").
  std::string signature() const;

  bool operator==(const SheetRow&) const = default;
};

// The shortest decimal text that reads back as the same double, with ".0" on whole
// numbers: 13700 → "13700.0", 12.5 → "12.5".
std::string amountText(double amount);

void to_json(Json& j, const SheetRow& row);
void from_json(const Json& j, SheetRow& row);

}  // namespace lumo
