#pragma once
#include <optional>

#include "kit/base/Json.hpp"
#include "kit/catch/SheetBridge.hpp"

// The spreadsheet helper's read reply: what a separate process printed, so anything.
namespace lumo::SheetReply {

// The reply as a grid, each cell as the operator sees it. Missing keys read as empty or 0;
// nullopt when there is no "values" list, or a title or url that is not text, or an origin
// that is not a whole number from 0 within 64 bits.
std::optional<SheetGrid> grid(const Json& reply);

}  // namespace lumo::SheetReply
