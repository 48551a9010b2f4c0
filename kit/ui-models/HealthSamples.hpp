#pragma once
// Sample data of the health preview: a fixed snapshot in which Accessibility is not
// granted and no model is configured, and the checks it breaks. Pure.
#include <vector>

#include "kit/shell/HealthEngine.hpp"

namespace lumo {

struct HealthSamples {
  static HealthSnapshot snapshot();
  // The broken verdicts of the snapshot, in the engine's order.
  static std::vector<HealthItem> brokenItems();
};

}  // namespace lumo
