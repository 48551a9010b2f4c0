/*
 * Adds up a ledger's items in minor units.
 */
#include "kit/catch/Ledger.hpp"

namespace lumo {

std::optional<Money> Ledger::computedTotal() const {
  std::int64_t sum = 0;
  for (const auto& item : items) {
    // Signed overflow would be undefined, so it is caught during the addition; the range test
    // below needs a valid sum.
    if (__builtin_add_overflow(sum, item.amount.minor, &sum)) return std::nullopt;
  }
  if (sum >= Money::limit || sum <= -Money::limit) return std::nullopt;
  std::string currency;
  if (!items.empty()) {
    currency = items.front().amount.currency;
  } else if (declaredTotal) {
    currency = declaredTotal->currency;
  }
  return Money{sum, currency};
}

}  // namespace lumo
