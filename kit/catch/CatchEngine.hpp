#pragma once
#include <optional>
#include <vector>

#include "kit/catch/Catch.hpp"
#include "kit/catch/Ledger.hpp"

// Finds a row counted twice and a declared total the rows do not add up to. A difference
// counts only beyond the tolerance: one hundredth per row (1 without rows), so rows
// rounded to the cent raise nothing.
namespace lumo::CatchEngine {

// None, one or two catches, the biggest delta first (a double count stays first on a tie).
// A ledger whose sum leaves Money's range gives none.
std::vector<Catch> detect(const Ledger& ledger);

// The repeated row (same folded label, same minor units) with the largest excess.
std::optional<Catch> doubleCount(const Ledger& ledger);
// The declared total against the rows, unless the first double count given explains it.
std::optional<Catch> totalMismatch(const Ledger& ledger, const std::vector<Catch>& explainedBy);

}  // namespace lumo::CatchEngine
