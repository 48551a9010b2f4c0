/*
 * Answers whether an application id is among those a concrete bridge lists.
 */
#include "kit/catch/SheetBridge.hpp"

#include <algorithm>

namespace lumo {

bool SheetBridge::supports(std::string_view appID) const {
  const auto ids = supported();
  return std::find(ids.begin(), ids.end(), appID) != ids.end();
}

}  // namespace lumo
