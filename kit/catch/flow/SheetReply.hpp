#pragma once
#include <optional>

#include "kit/base/Json.hpp"
#include "kit/catch/SheetBridge.hpp"

// The spreadsheet helper's read reply: what a separate process printed, so anything.
namespace lumo::SheetReply {

// The reply as a grid, each cell as the operator sees it; nullopt when it holds no
// "values" list.
std::optional<SheetGrid> grid(const Json& reply);

}  // namespace lumo::SheetReply
