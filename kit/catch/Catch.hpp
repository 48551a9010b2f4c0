#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/catch/LineItem.hpp"
#include "kit/catch/Money.hpp"

namespace lumo {

enum class CatchKind { doubleCount, totalMismatch };
std::string toString(CatchKind kind);  // "doubleCount", "totalMismatch"
std::optional<CatchKind> catchKindFromString(std::string_view raw);

// One error found in a ledger, with its own explanation.
struct Catch {
  CatchKind kind = CatchKind::doubleCount;
  std::string headline;
  std::string detail;
  Money delta;      // the size of the error, never negative
  Money corrected;  // what the rows should total
  Money declared;   // what the error is measured against
  std::vector<std::string> locators;
  std::vector<LineItem> evidence;

  bool operator==(const Catch&) const = default;
};

}  // namespace lumo
