#pragma once
// Sample data of the toast and island previews: the hand activities the toast preview
// emits and the strip signals the island preview shows. Pure values of `now`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/Time.hpp"
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/shell/PreviewCatalog.hpp"
#include "kit/ui-models/IslandGeometry.hpp"
#include "kit/ui-models/IslandStateModel.hpp"

namespace lumo {

struct ToastIslandSamples {
  // One event of a toast preview, `delaySeconds` after the entry; a delayed event is built
  // (with its time) only when it is due.
  struct ToastStep {
    double delaySeconds = 0;
    HandActivity activity;
  };
  // The events a toast preview name emits, in order: none for a name that is no variant.
  static std::vector<ToastStep> toastSteps(std::string_view name, TimePoint now);
  // The one event `index` of toastSteps, stamped `now`.
  static std::optional<HandActivity> toastStep(std::string_view name, std::size_t index,
                                               TimePoint now);

  struct Island {
    IslandScreenMetrics screen;
    bool expanded = false;
    IslandSignals strip;
    int caught = 0;
  };
  static Island island(std::string_view name);
};

}  // namespace lumo
