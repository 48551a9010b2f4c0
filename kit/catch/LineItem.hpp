#pragma once
#include <optional>
#include <string>

#include "kit/catch/Money.hpp"

namespace lumo {

// One labelled amount of a sheet and where it sits.
struct LineItem {
  std::string label;  // exactly as read
  Money amount;
  std::optional<std::string> locator;  // "row 6", "B10"; none when the source gave none

  // The key under which the catch compares labels: lower-cased, everything but letters,
  // marks and numbers a space, spaces collapsed ("Contractor — Metro build" and
  // "Contractor - Metro build" are one key).
  std::string normLabel() const;

  bool operator==(const LineItem&) const = default;
};

}  // namespace lumo
