#pragma once
#include <string_view>
#include <vector>

#include "kit/catch/SheetRow.hpp"

namespace lumo::SheetSurfaceMapping {

// A grid of cell texts as the catch reads it: cut into sections, each assembled into a
// ledger, every line item a row (a total is never one).
std::vector<SheetRow> rows(const std::vector<std::vector<std::string>>& cells,
                           std::string_view title);

}  // namespace lumo::SheetSurfaceMapping
