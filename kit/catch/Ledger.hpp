#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kit/catch/LineItem.hpp"
#include "kit/catch/Money.hpp"

namespace lumo {

// A titled list of line items with the total the sheet itself declares.
struct Ledger {
  std::string title;  // "on-screen numbers" when the source named none
  std::vector<LineItem> items;
  std::optional<Money> declaredTotal;
  std::optional<std::string> totalLocator;

  // The items' sum, currencies ignored, in the first item's currency (else the declared
  // total's, else none). Nullopt when the sum leaves Money's range: such a sheet is not
  // judged at all.
  std::optional<Money> computedTotal() const;

  bool operator==(const Ledger&) const = default;
};

}  // namespace lumo
