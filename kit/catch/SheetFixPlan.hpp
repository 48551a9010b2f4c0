#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "kit/catch/SheetBridge.hpp"

// Where on a sheet the fix and the reveal act, decided from a read the way the catch read
// it (the same row reader, any columns). The bridge only executes and re-checks.
namespace lumo::SheetFixPlan {

// The lowest item row whose folded label and amount (in hundredths) match; on a sheet of
// one section (and `sectionCount` below 2) that section's declared total, when a literal
// number, becomes the sum of its remaining items. Nullopt when no row matches.
std::optional<SheetDeleteRequest> planDelete(const SheetGrid& grid, const std::string& label,
                                             double amount, std::int64_t sectionCount,
                                             const std::string& undoTitle);
// The lowest item row whose label contains `label` (any case) with that amount, as a
// 0-based sheet row.
std::optional<std::int64_t> planReveal(const SheetGrid& grid, const std::string& label,
                                       double amount);
// "Lumo: remove duplicate “<label, at most 40 characters>” · <first 6 characters of id>".
std::string undoTitle(const std::string& label, const std::string& id);

}  // namespace lumo::SheetFixPlan
